// libFuzzer target: any bytes given to the readers end in a value or a failure, never a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json/record.hpp"
#include "core/json/test_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto request = read<testing::EditRequest>(text);
    if (!request) (void)request.error().to_string();
    auto listing = read<testing::Listing>(text);
    if (listing) (void)to_json(*listing);
    auto value = parse_value(text);
    if (value) {
        // Writing a value and reading it back gives the same value.
        auto again = parse_value(to_string(*value));
        if (!again || !(*again == *value)) __builtin_trap();
    }
    return 0;
}
