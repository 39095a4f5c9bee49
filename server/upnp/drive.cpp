/*
 * Runs one renderer as a hub player from registration to unregistration. drive first works out
 * which of the server's addresses the renderer can fetch audio from, then sets up an inbox, a
 * reports object and a RendererDriver. The hub gets the inbox, and the loop carries its messages
 * to the driver, which polls the renderer in between. When a poll says the renderer is gone, the
 * loop ends and the player is unregistered.
 */
#include "server/upnp/drive.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>

#include "core/io/file_descriptor.hpp"
#include "server/upnp/renderer_driver.hpp"
#include "server/upnp/renderer_inbox.hpp"
#include "server/upnp/zone_reports.hpp"
#include "server/zones/hub.hpp"

namespace quillet::upnp {

namespace {

// Renderer drivers number their hub connections from 2^40, WebSocket connections from 1, so
// that an unregistration never names another kind's connection.
std::atomic<std::uint64_t> next_connection{std::uint64_t{1} << 40};

// How long the driver idles between looks at its queue and the poll clock.
constexpr std::chrono::milliseconds idle_step{100};

std::optional<sockaddr_in> renderer_address(std::string_view location) {
    const std::size_t start = location.find("//");
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view host = location.substr(start + 2);
    host = host.substr(0, host.find("//"));
    host = host.substr(0, host.find('/'));
    std::string_view port = "80";
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value > 65535) {
        return std::nullopt;
    }
    address.sin_port = htons(static_cast<std::uint16_t>(value));
    if (::inet_pton(AF_INET, std::string(host).c_str(), &address.sin_addr) != 1) {
        return std::nullopt;
    }
    return address;
}

}  // namespace

std::string player_id_of(std::string_view udn) {
    // Repeated prefixes all go: "uuid:uuid:ab" becomes "upnp-ab".
    while (udn.starts_with("uuid:"))
        udn.remove_prefix(5);
    return "upnp-" + std::string(udn);
}

std::optional<std::string> server_base_for(std::string_view location, std::uint16_t port) {
    const auto remote = renderer_address(location);
    if (!remote) return std::nullopt;
    // Connecting a datagram socket sends nothing; it only asks the system for the route.
    io::UniqueFileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.is_open()) return std::nullopt;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*remote), sizeof *remote) != 0) {
        return std::nullopt;
    }
    // Once connected, the socket has the local address the system chose for that route. Its port
    // is the socket's own and is ignored; the result carries the server's port.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return std::nullopt;
    return "http://" + std::string(text) + ":" + std::to_string(port);
}

void drive(const std::shared_ptr<zones::Hub>& hub, Renderer renderer, std::uint16_t port) {
    const auto server_base = server_base_for(renderer.location, port);
    // Nothing is registered yet, so returning leaves nothing to undo.
    if (!server_base) return;
    // The UDN's length was checked when the renderer was described.
    const std::string player_id = player_id_of(renderer.udn);
    const auto inbox = std::make_shared<RendererInbox>();
    // Atomic because drivers run on threads of their own and must not draw the same number.
    const std::uint64_t connection = next_connection.fetch_add(1);
    const auto reports = hub_reports(hub, player_id);
    // Copied before the renderer is moved into the driver, as registration still needs it.
    const std::string name = renderer.name;
    // The driver keeps a reference to the reports, so they are declared first and destroyed after
    // it.
    RendererDriver driver(std::move(renderer), *server_base, *reports);
    hub->register_player(player_id, name, "upnp", connection, inbox);

    while (true) {
        if (auto message = inbox->pop()) {
            driver.handle(*message);
            // Waiting messages are handled before the next poll, so the poll sees the renderer
            // after those commands.
            continue;
        }
        // poll returns true for a single missed answer and false only once the silence has passed
        // its limit.
        if (driver.poll_due() && !driver.poll()) break;
        inbox->wait(idle_step);
    }
    // Passes the number used at registration, so that the hub can tell this connection from
    // another.
    hub->unregister_player(player_id, connection);
}

}  // namespace quillet::upnp
