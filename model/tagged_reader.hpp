#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/json/parser.hpp"
#include "core/json/value.hpp"

// The first step of reading a message tagged by one of its keys ("command", "type"): the tag's
// name, looked up among the known names, and everything else buffered, because the kind of the
// message is known only once the tag was seen. Failures carry the positions of the text reader:
// at the offending character, after a wrong name, at the closing brace for a missing tag.
namespace quillet::model {

struct TaggedForm {
    std::string_view tag;                     // the key that names the kind
    std::span<const std::string_view> names;  // the known names, by number
    std::string_view expecting;               // what a value of another kind is told it is not
};

// Reads an object tagged by `form.tag` (the rest: the other members in order) or the array form
// whose first element is the name (the rest: the further elements).
bool read_tagged(json::Parser& p, const TaggedForm& form, std::size_t& number, json::Value& rest);

// The number of `name` among `names`, or false.
bool find_name(std::span<const std::string_view> names, std::string_view name, std::size_t& number);

}  // namespace quillet::model
