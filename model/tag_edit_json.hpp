/*
 * Tables from which the JSON layer reads the two request records, writes the results and composes
 * their schemas. Tuple order is part of the accepted input: a request may also be an array whose
 * elements are matched to the fields by position, so reordering or inserting a field changes what
 * such a body means. Optional members accept `null` or a missing key, while other members are
 * required unless marked `defaulted`.
 */
#pragma once

// JSON form, request readers and component schemas of the tag-edit records.

#include "core/json/record.hpp"
#include "model/tag_edit.hpp"

namespace quillet::json {

template <>
struct Record<model::TagEdit> {
    using T = model::TagEdit;
    static constexpr std::string_view name = "TagEdit";
    static constexpr std::string_view description =
        "Tag changes. A field left out is not changed. Text fields: an empty string removes the\n"
        "field. Numbers: 0 removes it. Lists replace all values; an empty list removes the field.";
    // No field is `defaulted`, so the array form must give all ten elements, with `null` for the
    // tags to leave alone; an object can be as short as `{}`.
    static constexpr auto fields = std::tuple{
        field("title", &T::title),     field("artists", &T::artists),
        field("album", &T::album),     field("albumArtist", &T::albumArtist),
        field("trackNo", &T::trackNo), field("discNo", &T::discNo),
        field("year", &T::year),       field("genres", &T::genres),
        field("label", &T::label),     field("composers", &T::composers),
    };
};

template <>
struct Record<model::TagEditRequest> {
    using T = model::TagEditRequest;
    static constexpr std::string_view name = "TagEditRequest";
    // `defaulted` lets a key be absent and an array stop early, so `[[1],{}]` is complete. It does
    // not admit `null`: that is refused for the two booleans and accepted for `coverBase64`
    // because the member is optional.
    static constexpr auto fields = std::tuple{
        field("trackIds", &T::trackIds),
        field("edit", &T::edit),
        field("dryRun", &T::dryRun,
              {.description = "Only report what would change; write nothing.", .defaulted = true}),
        field("coverBase64", &T::coverBase64,
              {.description = "A JPEG or PNG (base64) to set as the front cover of every track. "
                              "At most about 16 MB.",
               .defaulted = true}),
        field("removeCover", &T::removeCover,
              {.description = "Remove the front cover. Ignored when `coverBase64` is given.",
               .defaulted = true}),
    };
};

template <>
struct Record<model::Id3RepairRequest> {
    using T = model::Id3RepairRequest;
    static constexpr std::string_view name = "Id3RepairRequest";
    static constexpr std::string_view description =
        "Removes the ID3 tag some FLAC files start with, so their tags can be edited.";
    // Both fields are `defaulted`, so `{}` and `[]` are full requests: no ids listed and `dryRun`
    // off.
    static constexpr auto fields = std::tuple{
        field("trackIds", &T::trackIds,
              {.description = "Tracks to repair; empty = every affected track in writable folders.",
               .defaulted = true}),
        field("dryRun", &T::dryRun,
              {.description = "Only report what would be repaired.", .defaulted = true}),
    };
};

template <>
struct Enum<model::TagStatus> {
    static constexpr std::string_view name = "TagStatus";
    // These texts are the written form of `status`; their order sets the schema's `enum` list.
    static constexpr std::array values = {
        std::pair{model::TagStatus::changed, std::string_view("changed")},
        std::pair{model::TagStatus::unchanged, std::string_view("unchanged")},
        std::pair{model::TagStatus::error, std::string_view("error")},
    };
};

template <>
struct Record<model::TagChange> {
    using T = model::TagChange;
    static constexpr std::string_view name = "TagChange";
    // `new` is a C++ keyword, so the members cannot simply share the JSON names.
    static constexpr auto fields = std::tuple{
        field("field", &T::field,
              {.description = "`title`, `artists`, `album`, `albumArtist`, `trackNo`, `discNo`, "
                              "`year`, `genres`,\n`label`, `composers` or `cover` (old and new "
                              "are short descriptions such as\n\"600×600 JPEG, 84 KB\")."}),
        field("old", &T::oldValue),
        field("new", &T::newValue),
    };
};

template <>
struct Record<model::TrackTagResult> {
    using T = model::TrackTagResult;
    static constexpr std::string_view name = "TrackTagResult";
    // `message` is the one field the schema does not require, yet the writer still gives it, as
    // `null` when empty.
    static constexpr auto fields = std::tuple{
        field("trackId", &T::trackId),
        field("title", &T::title, {.description = "Title as it is in the file now, for display."}),
        field("status", &T::status),
        field("message", &T::message),
        field("changes", &T::changes),
    };
};

template <>
struct Record<model::TagEditResult> {
    using T = model::TagEditResult;
    static constexpr std::string_view name = "TagEditResult";
    // `dryRun` is not `defaulted` here, so the schema requires it, unlike in the requests.
    static constexpr auto fields =
        std::tuple{field("dryRun", &T::dryRun), field("results", &T::results)};
};

}  // namespace quillet::json
