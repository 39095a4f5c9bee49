/*
 * Reads a renderer out of its description text and asks it for the formats it plays. describe()
 * fetches the body, takes the UDN and names, and has services_of() collect the services with their
 * control URLs already absolute. The host of each of these URLs is checked before the first SOAP
 * request goes out. A missing UDN or AVTransport ends the reading with an error, while a failed
 * GetProtocolInfo only leaves the formats unset.
 */
#include "server/upnp/description.hpp"

#include <optional>
#include <vector>

#include "server/upnp/device_address.hpp"
#include "server/upnp/drive.hpp"
#include "server/upnp/sink_formats.hpp"
#include "server/upnp/xml_text.hpp"
#include "server/zones/player_name.hpp"

namespace quillet::upnp {

namespace {

struct Service {
    std::string type;
    std::string control_url;
};

// A member stays empty when the description has no entry of that kind with both a type and a
// control URL.
struct Services {
    std::optional<Service> av_transport;
    std::optional<Service> rendering_control;
    std::optional<Service> connection_manager;
};

Services services_of(std::string_view body, std::string_view location) {
    Services found;
    constexpr std::string_view open = "<service>";
    std::size_t at = body.find(open);
    while (at != std::string_view::npos) {
        const std::size_t start = at + open.size();
        // A piece ends at the next opening tag at the latest, so an entry without its closing tag
        // cannot take in the type or URL of the one after it.
        const std::size_t next = body.find(open, start);
        std::string_view piece = body.substr(
            start, next == std::string_view::npos ? std::string_view::npos : next - start);
        // Without a closing tag, find gives npos and substr keeps the whole piece.
        piece = piece.substr(0, piece.find("</service>"));
        // Moved on before the checks below, since their `continue` would otherwise read the same
        // entry forever.
        at = next;
        const auto type = tag(piece, "serviceType");
        const auto url = tag(piece, "controlURL");
        if (!type || !url) continue;
        Service service{*type, resolve_control_url(*url, location)};
        // Matching the name between its colons leaves the version open: AVTransport:1 and
        // AVTransport:2 both count. When a kind is listed twice, the later entry replaces the
        // earlier.
        if (type->find(":AVTransport:") != std::string::npos) {
            found.av_transport = std::move(service);
        } else if (type->find(":RenderingControl:") != std::string::npos) {
            found.rendering_control = std::move(service);
        } else if (type->find(":ConnectionManager:") != std::string::npos) {
            found.connection_manager = std::move(service);
        }
    }
    return found;
}

std::string model_of(std::string_view body) {
    const auto manufacturer = tag(body, "manufacturer");
    const auto model_name = tag(body, "modelName");
    if (manufacturer && model_name) return *manufacturer + " " + *model_name;
    // With only one of the two present, that one stands alone without a blank; with neither, the
    // model is empty.
    return manufacturer.value_or(model_name.value_or(""));
}

}  // namespace

std::string resolve_control_url(std::string_view control_url, std::string_view location) {
    if (control_url.starts_with("http://") || control_url.starts_with("https://")) {
        return std::string(control_url);
    }
    // The first three "/" pieces of the location: "http:", "" and "host:port".
    std::string base;
    std::size_t start = 0;
    for (int piece = 0; piece < 3; ++piece) {
        const std::size_t slash = location.find('/', start);
        if (piece > 0) base += '/';
        base += location.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (control_url.starts_with('/')) return base + std::string(control_url);
    return base + "/" + std::string(control_url);
}

std::expected<Renderer, std::string> describe(const std::string& location,
                                              const DescriptionFetcher& fetch,
                                              const SoapSender& send) {
    auto body = fetch(location);
    if (!body) return std::unexpected(body.error());
    Renderer renderer;
    auto udn = tag(*body, "UDN");
    if (!udn) return std::unexpected("the description has no UDN");
    // Refused here rather than when driving: discovery remembers every renderer it described, so
    // a device sending a fresh overlong UDN each cycle would grow that memory and its log.
    if (!zones::fits_player_id_limit(player_id_of(*udn)))
        return std::unexpected("the renderer's UDN is too long for a player id");
    renderer.udn = std::move(*udn);
    // Cut as player names are: both reach every client in the zone and its signal path.
    renderer.name = zones::cut_player_name(tag(*body, "friendlyName").value_or("UPnP renderer"));
    renderer.model = zones::cut_player_name(model_of(*body));
    renderer.location = location;

    Services services = services_of(*body, location);
    if (!services.av_transport) return std::unexpected("the renderer has no AVTransport");
    // This loop must stay ahead of the send below, or GetProtocolInfo could go to a foreign host.
    // Optional services that are absent are skipped.
    for (const auto* service :
         {&services.av_transport, &services.rendering_control, &services.connection_manager}) {
        if (*service && !is_on_device_host((*service)->control_url, location)) {
            return std::unexpected("a control URL is not on the renderer's own host");
        }
    }
    renderer.av_transport_url = std::move(services.av_transport->control_url);
    if (services.rendering_control) {
        renderer.rendering_control_url = std::move(services.rendering_control->control_url);
    }
    if (services.connection_manager) {
        const auto reply = send(services.connection_manager->control_url,
                                services.connection_manager->type, "GetProtocolInfo", "");
        // A device that fails to answer, or answers without a Sink, is still returned as a
        // renderer, since only playing formats are learned here.
        if (reply) {
            if (const auto sink = tag(*reply, "Sink")) renderer.sink_formats = sink_formats(*sink);
        }
    }
    return renderer;
}

}  // namespace quillet::upnp
