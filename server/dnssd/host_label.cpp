/*
 * Turns a free-form server name into one ASCII DNS label in a single pass over its bytes.
 */
#include "server/dnssd/host_label.hpp"

namespace quillet::dnssd {

std::string host_label(std::string_view server_name) {
    std::string label;
    bool separator = false;
    for (const char c : server_name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            separator = true;
            continue;
        }
        // A separator is written only when another kept character follows and one came before:
        // "-Studio-" gives "studio", "My  NAS" gives "my-nas".
        if (separator && !label.empty()) label += '-';
        separator = false;
        // Setting bit 0x20 lower-cases an ASCII letter: 'A' (0x41) becomes 'a' (0x61).
        label += letter ? static_cast<char>(c | 0x20) : c;
    }
    return label.empty() ? "server" : label;
}

std::string advertised_host(std::string_view server_name) {
    return "quillet-" + host_label(server_name);
}

}  // namespace quillet::dnssd
