/*
 * Compares a requested tag edit with the tags a file has now and plans a change only for the
 * fields that differ. Each field goes through a text, number or list helper, which returns early
 * when nothing was requested or nothing would change, and otherwise appends one entry to a shared
 * output vector. An entry pairs the comment operation with the old and new values to show, and two
 * small functions later split these halves apart.
 */
#include "server/tagwriter/tag_edit_plan.hpp"

#include <array>

#include "core/text/unicode.hpp"

namespace quillet::tagwriter {

namespace {

// For display only: {"Rock", "Jazz"} becomes "Rock; Jazz", while the planned change keeps the
// values separate.
std::string join(const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += "; ";
        out += values[i];
    }
    return out;
}

std::vector<std::string> keys(std::span<const std::string> remove) {
    return {remove.begin(), remove.end()};
}

}  // namespace

void text(std::string_view field, const std::optional<std::string>& requested,
          const std::optional<std::string>& current, std::span<const std::string> remove,
          std::string_view key, std::vector<Planned>& out) {
    if (!requested) return;
    // The name before :: is looked up among namespaces and types only, so the function text()
    // declared here does not hide the text namespace.
    const std::string trimmed(text::trim(*requested));
    if (!trimmed.empty()) {
        // The trimmed request is compared with the untrimmed current value: " Blue " against
        // "Blue" plans nothing, but "Blue" against "Blue " is a change.
        if (current && *current == trimmed) return;
        out.push_back(
            {{std::string(key), {trimmed}, keys(remove)}, std::string(field), current, trimmed});
        return;
    }
    // A blank request clears the field, which needs no change when the file has no value. An empty
    // value list in the change stands for clearing.
    if (!current) return;
    out.push_back(
        {{std::string(key), {}, keys(remove)}, std::string(field), current, std::nullopt});
}

void number(std::string_view field, const std::optional<std::int64_t>& requested,
            const std::optional<std::int64_t>& current, std::span<const std::string> remove_set,
            std::span<const std::string> remove_clear, std::string_view key,
            std::vector<Planned>& out) {
    if (!requested) return;
    const auto old_value =
        current ? std::optional<std::string>(std::to_string(*current)) : std::nullopt;
    // Zero and negative numbers mean clear: a request of 0 against 1999 gives the old value
    // "1999", no new value and the remove_clear keys. Against a file without a number it plans
    // nothing.
    if (*requested <= 0) {
        if (!current) return;
        out.push_back({{std::string(key), {}, keys(remove_clear)},
                       std::string(field),
                       old_value,
                       std::nullopt});
        return;
    }
    if (current == requested) return;
    const std::string value = std::to_string(*requested);
    out.push_back(
        {{std::string(key), {value}, keys(remove_set)}, std::string(field), old_value, value});
}

void list(std::string_view field, const std::optional<std::vector<std::string>>& requested,
          const std::vector<std::string>& current, std::span<const std::string> remove,
          std::string_view key, std::vector<Planned>& out) {
    if (!requested) return;
    auto cleaned = clean_list(*requested);
    // Order and duplicates count: {"A", "B"} against {"B", "A"} is a change. A request with only
    // blank entries cleans to an empty list, which equals a file without values.
    if (cleaned == current) return;
    const auto shown = [](const std::vector<std::string>& values) {
        return values.empty() ? std::nullopt : std::optional<std::string>(join(values));
    };
    // The cleaned list is copied into the change, not moved, because shown(cleaned) still reads it
    // afterwards.
    out.push_back({{std::string(key), cleaned, keys(remove)},
                   std::string(field),
                   shown(current),
                   shown(cleaned)});
}

std::vector<std::string> clean_list(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    for (const auto& value : values) {
        const auto trimmed = text::trim(value);
        if (!trimmed.empty()) out.emplace_back(trimmed);
    }
    return out;
}

std::vector<Planned> plan(const model::TagEdit& edit, const formats::TrackTags& current) {
    // These arrays name the further keys to remove along with a field's main key. The helpers copy
    // them into each change, so no plan points back here.
    static const std::array<std::string, 0> none;
    static const std::array<std::string, 1> artists{"ARTISTS"};
    static const std::array<std::string, 1> album_artist{"ALBUM ARTIST"};
    static const std::array<std::string, 1> year_set{"YEAR"};
    // Clearing the year lists the original-date keys for removal too, while setting a year lists
    // only YEAR and leaves them alone.
    static const std::array<std::string, 3> year_clear{"YEAR", "ORIGINALDATE", "ORIGINALYEAR"};
    static const std::array<std::string, 2> label{"ORGANIZATION", "PUBLISHER"};

    std::vector<Planned> out;
    // The order of these calls is the order of the plan, and so of both lists derived from it.
    text("title", edit.title, current.title, none, "TITLE", out);
    list("artists", edit.artists, current.artists, artists, "ARTIST", out);
    text("album", edit.album, current.album, none, "ALBUM", out);
    text("albumArtist", edit.albumArtist, current.album_artist, album_artist, "ALBUMARTIST", out);
    number("trackNo", edit.trackNo, current.track_no, none, none, "TRACKNUMBER", out);
    number("discNo", edit.discNo, current.disc_no, none, none, "DISCNUMBER", out);
    number("year", edit.year, current.year, year_set, year_clear, "DATE", out);
    list("genres", edit.genres, current.genres, none, "GENRE", out);
    text("label", edit.label, current.label, label, "LABEL", out);
    list("composers", edit.composers, current.composers, none, "COMPOSER", out);
    return out;
}

std::vector<model::TagChange> tag_changes(std::span<const Planned> planned) {
    std::vector<model::TagChange> out;
    for (const auto& p : planned)
        out.push_back({p.field, p.old_value, p.new_value});
    return out;
}

// Keeps the plan's order, so entry i here and entry i of tag_changes() describe the same field
// when both get the same plan.
std::vector<tagwriter::FieldChange> field_changes(std::span<const Planned> planned) {
    std::vector<tagwriter::FieldChange> out;
    for (const auto& p : planned)
        out.push_back(p.change);
    return out;
}

}  // namespace quillet::tagwriter
