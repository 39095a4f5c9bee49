#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The texts a track takes from its file name when its tags say nothing.
namespace quillet::scanner {

struct NumberedName {
    std::optional<std::int64_t> number;
    std::string name;

    bool operator==(const NumberedName&) const = default;
};

// Splits a leading track number of one to three digits from a file name's stem: "01 - Intro"
// gives 1 and "Intro". Without such a number, or with nothing after it, the whole stem is the name.
NumberedName split_numbered(std::string_view stem);

struct PathParts {
    std::string folder;     // everything before the last '/', empty for a file in the root
    std::string file_name;  // the last component
    std::string stem;       // the file name without its last extension
};

PathParts path_parts(std::string_view rel_path);

}  // namespace quillet::scanner
