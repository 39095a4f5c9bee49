#include "server/zones/player_name.hpp"

#include "core/text/utf8.hpp"

namespace quillet::zones {

namespace {

std::string_view first_code_points(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    for (std::size_t count = 0; count < limit && end < text.size(); ++count) {
        end += text::next_code_point(text, end).length;
    }
    return text.substr(0, end);
}

}  // namespace

// A player's name becomes its zone's name: it goes out in every client's zone list (server.hello
// and each zone.state) and stays in the catalogue for ever, so a client must not be able to make
// it as large as a message.
std::string_view cut_player_name(std::string_view name) {
    return first_code_points(name, player_name_limit);
}

// The kind is stored with the player and logged with each connection.
std::string_view cut_player_kind(std::string_view kind) {
    return first_code_points(kind, player_name_limit);
}

bool fits_player_id_limit(std::string_view player_id) {
    return first_code_points(player_id, player_id_limit).size() == player_id.size();
}

}  // namespace quillet::zones
