// libFuzzer target: any WebSocket frame from a server ends in an event or in nothing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/QuilletKit/link/server_event.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    (void)quillet::kit::decodeServerEvent(frame);
    return 0;
}
