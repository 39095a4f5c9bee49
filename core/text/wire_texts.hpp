#pragma once

#include <string_view>

// Texts and numbers that clients already match in our error replies and exit statuses. They name
// the types and conventions of another language's runtime (a 64-bit integer is an "i64", a blocking
// task that failed "panicked", a fatal start-up exits with status 101), and they stay exactly as
// they are: they are a fixed part of the wire contract, gathered here so that none of them is
// reworded in one place and not the others.
namespace quillet::text {

// What the JSON and query readers call the number types a field expects.
inline constexpr std::string_view wire_i64 = "i64";
inline constexpr std::string_view wire_u64 = "u64";
inline constexpr std::string_view wire_u32 = "u32";
inline constexpr std::string_view wire_f64 = "f64";

// What the zone command reader calls the kinds of value a command's fields can hold.
inline constexpr std::string_view wire_optional_value = "Option value";
inline constexpr std::string_view wire_byte_array = "byte array";
inline constexpr std::string_view wire_newtype_struct = "newtype struct";

// The 500 reply of a blocking task that failed: its number, then the failure's text when it has
// one.
inline constexpr std::string_view wire_task_failed = "task {} panicked";
inline constexpr std::string_view wire_task_failed_with_message =
    "task {} panicked with message {}";

// The exit status of a start-up that cannot go on.
inline constexpr int wire_fatal_exit_status = 101;

}  // namespace quillet::text
