/*
 * Works out a track's fallback texts by plain string scanning: path_parts cuts a relative path
 * into folder, file name and stem, and split_numbered can then take a leading number off that
 * stem.
 */
#include "server/scanner/file_names.hpp"

#include "core/text/unicode.hpp"

namespace quillet::scanner {

NumberedName split_numbered(std::string_view stem) {
    std::size_t digits = 0;
    while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9')
        ++digits;
    // The limit of three keeps "1999" whole and holds the number below to 999 at most, so the sum
    // cannot overflow.
    if (digits == 0 || digits > 3) return {std::nullopt, std::string(stem)};
    std::string_view rest = stem.substr(digits);
    while (!rest.empty() && std::string_view(" )-._").find(rest.front()) != std::string_view::npos)
        rest.remove_prefix(1);
    rest = text::trim(rest);
    // "07" and "07 - " end here, so a number is never returned with an empty name.
    if (rest.empty()) return {std::nullopt, std::string(stem)};
    std::int64_t number = 0;
    for (std::size_t i = 0; i < digits; ++i)
        number = number * 10 + (stem[i] - '0');
    return {number, std::string(rest)};
}

PathParts path_parts(std::string_view rel_path) {
    PathParts parts;
    const auto slash = rel_path.rfind('/');
    if (slash != std::string_view::npos) {
        parts.folder = rel_path.substr(0, slash);
        parts.file_name = rel_path.substr(slash + 1);
    } else {
        parts.file_name = rel_path;
    }
    // As with any path's stem: a name that is only an extension (".flac") is its own stem.
    const auto dot = parts.file_name.rfind('.');
    parts.stem =
        dot == std::string::npos || dot == 0 ? parts.file_name : parts.file_name.substr(0, dot);
    return parts;
}

}  // namespace quillet::scanner
