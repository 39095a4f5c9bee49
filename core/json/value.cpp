/*
 * Implements the free-form JSON value: building numbers, lookup, sorting, comparison, reading and
 * writing. read_value and write_value are recursive, working through a Parser and a Writer passed
 * down the tree, and parse_value and to_string wrap them for a whole text. Objects keep their
 * members in the order read, duplicates included; find and sorted settle duplicates by letting the
 * last one win.
 */
#include "core/json/value.hpp"

#include <algorithm>
#include <map>

#include "core/json/writer.hpp"

namespace quillet::json {

Value::Value(std::int64_t value) {
    Number number;
    // Zero and above are stored as unsigned, so a given integer has one kind whichever sign its
    // source type allowed. Equality relies on this, since it compares kinds first.
    if (value >= 0) {
        number.kind = Number::Kind::unsigned_integer;
        number.unsigned_value = static_cast<std::uint64_t>(value);
    } else {
        number.kind = Number::Kind::signed_integer;
        number.signed_value = value;
    }
    data_ = number;
}

Value::Value(double value) {
    Number number;
    number.kind = Number::Kind::floating;
    number.float_value = value;
    data_ = number;
}

// Searches from the back so that the last of several equal keys wins: in {"a":1,"a":2} it finds 2.
// The result is null for a missing key and for a value that is not an object. It points into this
// value, so it must not outlive it or a change to the object.
const Value* Value::find(std::string_view key) const {
    const Object* object = as_object();
    if (object == nullptr) return nullptr;
    for (auto it = object->rbegin(); it != object->rend(); ++it) {
        if (it->first == key) return &it->second;
    }
    return nullptr;
}

Value Value::sorted() const {
    if (const Array* array = as_array()) {
        // Elements keep their positions; only objects inside them are reordered.
        Array out;
        out.reserve(array->size());
        for (const Value& element : *array)
            out.push_back(element.sorted());
        return out;
    }
    if (const Object* object = as_object()) {
        // Holds pointers to the members, so values that lose to a later duplicate are never
        // copied. Each assignment overwrites the earlier one: {"b":1,"a":2,"b":3} becomes
        // {"a":2,"b":3}.
        std::map<std::string, const Value*, std::less<>> latest;
        for (const Member& member : *object)
            latest[member.first] = &member.second;
        Object out;
        out.reserve(latest.size());
        for (const auto& [key, value] : latest)
            out.emplace_back(key, value->sorted());
        return out;
    }
    return *this;
}

// Objects compare member by member in stored order, so {"a":1,"b":2} differs from {"b":2,"a":1};
// compare the sorted() forms when order should not count.
bool operator==(const Value& a, const Value& b) {
    if (a.data_.index() != b.data_.index()) return false;
    if (const Number* x = a.as_number()) {
        const Number* y = b.as_number();
        // The integer 1 and the floating 1.0 are therefore different values. Past this check only
        // the field that belongs to the kind is compared, and a NaN is unequal even to itself.
        if (x->kind != y->kind) return false;
        switch (x->kind) {
            case Number::Kind::unsigned_integer:
                return x->unsigned_value == y->unsigned_value;
            case Number::Kind::signed_integer:
                return x->signed_value == y->signed_value;
            case Number::Kind::floating:
                return x->float_value == y->float_value;
        }
    }
    return a.data_ == b.data_;
}

// Describes the value for an error message. Null matches no branch and gives the default
// Unexpected.
Unexpected Value::describe() const {
    Unexpected found;
    if (const bool* flag = as_bool()) {
        found.kind = Unexpected::Kind::boolean;
        found.boolean = *flag;
    } else if (const Number* number = as_number()) {
        found = number->as_unexpected();
    } else if (const std::string* text = as_string()) {
        found.kind = Unexpected::Kind::string;
        found.text = *text;
    } else if (as_array() != nullptr) {
        found.kind = Unexpected::Kind::sequence;
    } else if (as_object() != nullptr) {
        found.kind = Unexpected::Kind::map;
    }
    return found;
}

// On false the cause is held by the parser, and out may already hold a partial value, so callers
// must check the result before using it.
bool read_value(Parser& parser, Value& out) {
    const int c = parser.peek_after_whitespace();
    switch (c) {
        case -1:
            return parser.fail_at_peek(SyntaxCode::eof_while_parsing_value);
        // The peeked letter is consumed first, so only the rest of the word is left to match. out
        // is set before that match and means nothing if it fails.
        case 'n':
            parser.eat();
            out = Value();
            return parser.parse_ident("ull");
        case 't':
            parser.eat();
            out = Value(true);
            return parser.parse_ident("rue");
        case 'f':
            parser.eat();
            out = Value(false);
            return parser.parse_ident("alse");
        case '"': {
            parser.eat();
            std::string text;
            if (!parser.parse_string_body(text)) return false;
            out = Value(std::move(text));
            return true;
        }
        case '[': {
            // A refusal returns before anything is entered. After this point no path returns
            // early, so leave_container always balances the call, even when an element fails.
            if (!parser.enter_container()) return false;
            parser.eat();
            Value::Array array;
            bool first = true;
            bool ok = true;
            for (;;) {
                bool has_next = false;
                // The loop ends here either on a failure, with ok false, or at the end of the
                // elements, with ok still true.
                if (!(ok = parser.next_element(first, has_next)) || !has_next) break;
                // The size is taken before the new element is added, so it is that element's
                // zero-based index.
                parser.push_index(array.size());
                ok = read_value(parser, array.emplace_back());
                parser.pop_path();
                if (!ok) break;
            }
            // The closing bracket is only looked for when the elements were read without failure.
            ok = ok && parser.end_array();
            parser.leave_container();
            out = Value(std::move(array));
            return ok;
        }
        case '{': {
            if (!parser.enter_container()) return false;
            parser.eat();
            Value::Object object;
            bool first = true;
            bool ok = true;
            std::string key;
            for (;;) {
                bool has_next = false;
                if (!(ok = parser.next_key(first, has_next, key)) || !has_next) break;
                if (!(ok = parser.expect_colon())) break;
                // The key joins the path only while its value is read; key and colon are handled
                // under the enclosing path.
                parser.push_key(key);
                // Duplicate keys are appended, not merged. The member gets its own copy of the
                // key, because the next round reuses the variable.
                Value::Member& member = object.emplace_back(key, Value());
                ok = read_value(parser, member.second);
                parser.pop_path();
                if (!ok) break;
            }
            ok = ok && parser.end_object();
            parser.leave_container();
            out = Value(std::move(object));
            return ok;
        }
        default: {
            if (c != '-' && (c < '0' || c > '9'))
                return parser.fail_at_peek(SyntaxCode::expected_some_value);
            // Taken before the minus sign is consumed, so for -5 it marks the sign and not the
            // digit.
            const std::size_t start = parser.index();
            const bool positive = c != '-';
            if (!positive) parser.eat();
            Number number;
            if (!parser.parse_number_body(positive, start, number)) return false;
            out = Value(number);
            return true;
        }
    }
}

std::expected<Value, ReadError> parse_value(std::string_view text) {
    Parser parser(text);
    Value value;
    // finish runs only after a value was read, and it makes leftover text after that value a
    // failure.
    if (!read_value(parser, value) || !parser.finish()) {
        // A value read on its own is not a field of anything: its failures name no path.
        ReadError error = parser.take_error();
        error.path.clear();
        return std::unexpected(std::move(error));
    }
    return value;
}

// Writes members as stored, without sorting or dropping duplicates; call sorted() first for a
// canonical order.
void write_value(Writer& writer, const Value& value) {
    if (const bool* flag = value.as_bool()) {
        writer.boolean(*flag);
    } else if (const Number* number = value.as_number()) {
        switch (number->kind) {
            case Number::Kind::unsigned_integer:
                writer.unsigned_integer(number->unsigned_value);
                break;
            case Number::Kind::signed_integer:
                writer.integer(number->signed_value);
                break;
            case Number::Kind::floating:
                writer.number(number->float_value);
                break;
        }
    } else if (const std::string* text = value.as_string()) {
        writer.string(*text);
    } else if (const Value::Array* array = value.as_array()) {
        writer.begin_array();
        for (std::size_t i = 0; i < array->size(); ++i) {
            // The comma goes before each element but the first, so an empty array gets none and
            // nothing trails the last.
            if (i > 0) writer.comma();
            write_value(writer, (*array)[i]);
        }
        writer.end_array();
    } else if (const Value::Object* object = value.as_object()) {
        writer.begin_object();
        for (std::size_t i = 0; i < object->size(); ++i) {
            if (i > 0) writer.comma();
            // Keys go through the same string writer as string values, so they are escaped alike.
            writer.string((*object)[i].first);
            writer.raw(":");
            write_value(writer, (*object)[i].second);
        }
        writer.end_object();
    } else {
        // Null is what remains once the other types are ruled out.
        writer.null();
    }
}

std::string to_string(const Value& value) {
    std::string out;
    Writer writer(out);
    write_value(writer, value);
    return out;
}

}  // namespace quillet::json
