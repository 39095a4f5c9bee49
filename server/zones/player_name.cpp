#include "server/zones/player_name.hpp"

#include "core/text/utf8.hpp"

namespace quillet::zones {

// A player's name becomes its zone's name: it goes out in every client's zone list (server.hello
// and each zone.state) and stays in the catalogue for ever, so a client must not be able to make
// it as large as a message.
std::string_view cut_player_name(std::string_view name) {
    std::size_t end = 0;
    for (std::size_t count = 0; count < player_name_limit && end < name.size(); ++count) {
        end += text::next_code_point(name, end).length;
    }
    return name.substr(0, end);
}

}  // namespace quillet::zones
