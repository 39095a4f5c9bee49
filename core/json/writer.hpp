#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Compact JSON output appended to a byte buffer: no whitespace, strings escaped only where JSON
// requires it, floats in the shortest form that reads back to the same value.
namespace quillet::json {

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}

    void null() { out_ += "null"; }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    // Non-finite values are written as null.
    void number(double value);
    // Each ill-formed UTF-8 sequence of `text` is written as U+FFFD.
    void string(std::string_view text);

    void begin_object() { out_ += '{'; }
    void end_object() { out_ += '}'; }
    void begin_array() { out_ += '['; }
    void end_array() { out_ += ']'; }
    void comma() { out_ += ','; }
    // Writes "key": for a key that needs no escaping (the constant keys of records).
    void key(std::string_view plain_key);
    void raw(std::string_view text) { out_ += text; }

    std::string& buffer() { return out_; }

  private:
    std::string& out_;
};

// The shortest text that reads back to `value`, always with a fraction or an exponent
// (50.0, 0.001, 1e300, 1.5e-7, -0.0). `value` must be finite.
std::string format_double(double value);
void append_double(std::string& out, double value);

}  // namespace quillet::json
