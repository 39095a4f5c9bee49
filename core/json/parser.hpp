#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/read_error.hpp"

namespace quillet::json {

// A number as the text gave it: an unsigned integer, a negative integer, or a float for
// anything with a fraction, an exponent, "-0" or digits beyond the 64-bit range.
struct Number {
    enum class Kind { unsigned_integer, signed_integer, floating };
    Kind kind = Kind::unsigned_integer;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;

    Unexpected as_unexpected() const;
};

// One pass over JSON text, reading typed values directly (no intermediate tree). The first
// failure is kept with its message, the path of the value being read and its position; every
// reading function returns false from then on. Line and column are worked out only when a
// failure is recorded.
//
// Positions follow one rule: a failure found while looking at a byte that was not taken yet
// points at that byte; a failure found after taking bytes points at the last byte taken.
// Failures about a whole record (a missing or repeated key, a short array form) are placed
// where reading of that record stopped.
class Parser {
  public:
    static constexpr int max_depth = 128;  // the 128th nested array or object is refused

    explicit Parser(std::string_view input) : input_(input) {}

    // ----- failure state
    bool failed() const { return error_.has_value(); }
    const ReadError& error() const { return *error_; }
    ReadError take_error() { return std::move(*error_); }

    // ----- low-level access
    // Skips JSON whitespace and returns the next byte, or -1 at the end of the text.
    int peek_after_whitespace();
    int peek() const {
        return index_ < input_.size() ? static_cast<unsigned char>(input_[index_]) : -1;
    }
    void eat() { ++index_; }
    std::size_t index() const { return index_; }

    // ----- recording failures (each returns false)
    bool fail_here(SyntaxCode code);      // at the last byte taken
    bool fail_at_peek(SyntaxCode code);   // at the next byte
    bool fail_data(std::string message);  // placed later by place_failure()
    // Gives a failure that has no position yet the current one.
    void place_failure();
    // Takes the scalar in front (so that it can be described) and fails with "invalid type".
    bool fail_invalid_type(std::string_view expected);

    // ----- path of the value being read
    void push_key(std::string_view key) {
        path_.push_back({Segment::Kind::key, std::string(key), 0});
    }
    void push_index(std::size_t index) { path_.push_back({Segment::Kind::index, {}, index}); }
    void push_unknown() { path_.push_back({Segment::Kind::unknown, {}, 0}); }
    void pop_path() { path_.pop_back(); }

    // ----- nesting
    bool enter_container();  // before taking '[' or '{'
    void leave_container() { --depth_; }

    // ----- typed values (each reads one whole value)
    bool read_string(std::string& out);
    bool read_bool(bool& out, std::string_view expected = "a boolean");
    bool read_number(Number& out, std::string_view expected);
    bool read_i64(std::int64_t& out);
    bool read_u64(std::uint64_t& out);
    bool read_u32(std::uint32_t& out);
    bool read_f64(double& out);
    // Reads "null" at the front when it is there; true in `was_null` when it was.
    bool read_null_if_present(bool& was_null);
    // Skips one value of any kind (unknown keys).
    bool skip_value();

    // ----- pieces of arrays and objects
    // Between elements: true with `has_next` when an element follows.
    bool next_element(bool& first, bool& has_next);
    // Between entries: reads the next key into `key`; false `has_next` at the closing brace.
    bool next_key(bool& first, bool& has_next, std::string& key);
    bool expect_colon();
    // After the last element or entry was read (a failure here is still reported).
    bool end_array();
    bool end_object();
    // Takes the closing bracket or brace after a failure inside, as far as it is there, so that
    // a failure without a position is placed after it.
    void settle_array_after_failure();
    void settle_object_after_failure();

    // Reads the body of a string after its opening quote.
    bool parse_string_body(std::string& out);
    // Reads a number whose sign (if any) was taken; `start` is where the number began.
    bool parse_number_body(bool positive, std::size_t start, Number& out);
    bool parse_ident(std::string_view rest);

    // After the whole value: only whitespace may follow.
    bool finish();

  private:
    struct Segment {
        enum class Kind { key, index, unknown };
        Kind kind;
        std::string key;
        std::size_t index;
    };

    bool fail_with(std::string message, ErrorCategory category, std::size_t at);
    std::string render_path() const;
    void set_position(ReadError& error, std::size_t at) const;

    bool parse_escape(std::string& out);
    bool parse_unicode_escape(std::string& out);
    bool decode_hex_escape(std::uint16_t& out);
    bool finish_float(bool positive, std::size_t start, bool zero_significand, Number& out);
    bool parse_decimal(bool positive, std::size_t start, bool zero_significand, Number& out);
    bool parse_exponent(bool positive, std::size_t start, bool zero_significand, Number& out);
    bool skip_string_body();
    bool skip_number();

    std::string_view input_;
    std::size_t index_ = 0;
    int depth_ = 0;
    std::vector<Segment> path_;
    std::optional<ReadError> error_;
    bool error_placed_ = false;
};

}  // namespace quillet::json
