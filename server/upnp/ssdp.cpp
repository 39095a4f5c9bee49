/*
 * Finds media renderers by multicasting one request and reading the unicast answers until a
 * deadline. Each answer goes through location_of, then the check against its sender's address,
 * then the duplicate check, and what passes is kept in arrival order. Socket trouble is not
 * reported: the caller just gets an empty list.
 */
#include "server/upnp/ssdp.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>

#include "core/io/file_descriptor.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "server/upnp/device_address.hpp"

namespace quillet::upnp {

namespace {

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    // Blank text has no last character to measure to, so it ends here as an empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::string> location_of(std::string_view datagram) {
    const std::string text = text::decode_utf8_lossy(datagram);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Lines normally end in CR LF; a bare LF is accepted as well.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Only the first colon splits the line, so the colons inside a URL stay in the value.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (text::equal_ignoring_ascii_case(trim_blanks(line.substr(0, colon)), "location")) {
            // Copied, because line points into the local text. A header with nothing after the
            // colon gives an empty string, not none.
            return std::string(trim_blanks(line.substr(colon + 1)));
        }
    }
    return std::nullopt;
}

std::vector<std::string> search(std::chrono::milliseconds timeout) {
    std::vector<std::string> locations;
    io::UniqueFileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.is_open()) return locations;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, to which the answers come back.
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        return locations;
    }
    // Without this a silent network would block recvfrom for good. Waking every 300 ms lets the
    // loop look at the deadline, so a search may overrun its timeout by about that much.
    const timeval read_timeout{.tv_sec = 0, .tv_usec = 300'000};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &read_timeout, sizeof read_timeout);
    const unsigned char ttl = 2;
    ::setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);

    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    // UDP may lose a datagram, so the request goes out twice; the second round of answers is
    // dropped as duplicates below.
    for (int i = 0; i < 2; ++i) {
        ::sendto(socket.get(), search_request.data(), search_request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&group), sizeof group);
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 2048> buffer{};
    while (std::chrono::steady_clock::now() < deadline) {
        sockaddr_in source{};
        socklen_t source_size = sizeof source;
        // An answer longer than the 2048-byte buffer is cut, and only its start is searched for a
        // location.
        const ssize_t got = ::recvfrom(socket.get(), buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&source), &source_size);
        if (got < 0 || source.sin_family != AF_INET) continue;
        const auto location = location_of(std::string_view(buffer.data(), std::size_t(got)));
        if (!location) continue;
        char source_text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &source.sin_addr, source_text, sizeof source_text);
        // The address the datagram came from is the yardstick, so an answer cannot point the
        // server at another host.
        if (!is_trusted_location(*location, source_text)) continue;
        if (std::find(locations.begin(), locations.end(), *location) == locations.end()) {
            locations.push_back(*location);
        }
    }
    return locations;
}

}  // namespace quillet::upnp
