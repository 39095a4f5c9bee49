// libFuzzer target: the app's record decoding takes any server reply. A record that decodes
// encodes to JSON that decodes to the same record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace {

using namespace quillet::kit;

template <class T>
void round_trip(std::string_view text) {
    auto decoded = decode_json<T>(text);
    if (!decoded) {
        (void)decoded.error().to_string();
        return;
    }
    auto again = decode_json<T>(encode_json(*decoded));
    if (!again || !(*again == *decoded)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip<schemas::AlbumDetail>(text);
    round_trip<schemas::ZoneState>(text);
    round_trip<schemas::ServerInfo>(text);
    round_trip<schemas::FeedPage>(text);
    round_trip<schemas::TagEditResult>(text);
    round_trip<schemas::AlbumCredits>(text);
    round_trip<schemas::AdminStatus>(text);
    return 0;
}
