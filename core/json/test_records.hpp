/*
 * Gives the JSON tests a set of plain structs and one enum, together with the declarations that
 * describe them. The structs hold only data; the Record and Enum specialisations in the second
 * half tie JSON keys to their members. Reader, writer and schema code all work from those
 * declarations, so changing a field's order, name or options changes expected strings in both test
 * files.
 */
#pragma once

// Small records that exercise every reading, writing and schema rule of the JSON core.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/record.hpp"

namespace quillet::json::testing {

enum class ListKind { manual, favorites };

// Tests build this with positional braces, as in Ref{3, "o"}, so the order of the members matters.
struct Ref {
    std::int64_t id = 0;
    std::string name;
};

// Mixes plain, optional, list, nested record, enum and free-form members, so that writing one
// Listing passes through each of those forms.
struct Listing {
    std::int64_t id = 0;
    ListKind kind = ListKind::manual;
    std::optional<std::int64_t> albumId;
    std::optional<std::string> album;
    std::vector<Ref> artists;
    std::vector<std::string> genres;
    std::optional<double> gain;
    double peak = 0;
    bool available = false;
    std::optional<Ref> owner;
    Value extra;
};

struct NewList {
    std::string name;
    std::vector<std::int64_t> trackIds;
};

// An absent member means "not changed", which is why even the list is wrapped in an optional: an
// empty list is a real new value.
struct ListUpdate {
    std::optional<std::string> name;
    std::optional<std::vector<std::int64_t>> trackIds;
};

struct AddToList {
    std::vector<std::int64_t> trackIds;
    std::optional<std::int64_t> position;
};

struct Edit {
    std::optional<std::string> title;
    std::optional<std::vector<std::string>> artists;
    std::optional<std::int64_t> year;
};

// Combines a nested record with defaulted, optional and plainly required members.
struct EditRequest {
    std::vector<std::int64_t> trackIds;
    Edit edit;
    bool dryRun = false;
    std::optional<std::string> coverBase64;
    std::optional<ListKind> kind;
    std::uint32_t limit = 0;
};

}  // namespace quillet::json::testing

namespace quillet::json {

// The texts are matched exactly, including case: "Manual" is refused as an unknown variant. Their
// order here is the order in the schema's enum list.
template <>
struct Enum<testing::ListKind> {
    static constexpr std::string_view name = "ListKind";
    static constexpr std::array values = {
        std::pair{testing::ListKind::manual, std::string_view("manual")},
        std::pair{testing::ListKind::favorites, std::string_view("favorites")},
    };
};

template <>
struct Record<testing::Ref> {
    using T = testing::Ref;
    // Used as the key of the component schema and in its $ref; a reader failure also quotes a
    // record's name, as in "expected struct NewList".
    static constexpr std::string_view name = "Ref";
    static constexpr std::string_view description = "Short reference.";
    // The tuple order is the order in which keys are written and the order of values in the array
    // form.
    static constexpr auto fields = std::tuple{field("id", &T::id), field("name", &T::name)};
};

template <>
struct Record<testing::Listing> {
    using T = testing::Listing;
    static constexpr std::string_view name = "Listing";
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("kind", &T::kind),
        field("albumId", &T::albumId),
        field("album", &T::album, {.description = "Album title."}),
        field("artists", &T::artists),
        field("genres", &T::genres),
        field("gain", &T::gain),
        field("peak", &T::peak),
        field("available", &T::available, {.description = "False when missing.\nOr offline."}),
        field("owner", &T::owner, {.description = "Who made it."}),
        field("extra", &T::extra),
    };
};

template <>
struct Record<testing::NewList> {
    using T = testing::NewList;
    static constexpr std::string_view name = "NewList";
    // A defaulted field may be missing from the input, keeps the member's initial value, and is
    // left out of the schema's required list. Without the option, an absent trackIds would be a
    // missing field.
    static constexpr auto fields = std::tuple{
        field("name", &T::name),
        field("trackIds", &T::trackIds, {.defaulted = true}),
    };
};

template <>
struct Record<testing::ListUpdate> {
    using T = testing::ListUpdate;
    static constexpr std::string_view name = "ListUpdate";
    static constexpr std::string_view description = "Fields left out are not changed.";
    static constexpr auto fields =
        std::tuple{field("name", &T::name), field("trackIds", &T::trackIds)};
};

template <>
struct Record<testing::AddToList> {
    using T = testing::AddToList;
    static constexpr std::string_view name = "AddToList";
    // trackIds has no default here, unlike in NewList, so leaving it out is a failure.
    static constexpr auto fields = std::tuple{
        field("trackIds", &T::trackIds),
        field("position", &T::position, {.description = "Insert position; append when left out."}),
    };
};

template <>
struct Record<testing::Edit> {
    using T = testing::Edit;
    static constexpr std::string_view name = "Edit";
    static constexpr auto fields = std::tuple{
        field("title", &T::title), field("artists", &T::artists), field("year", &T::year)};
};

template <>
struct Record<testing::EditRequest> {
    using T = testing::EditRequest;
    static constexpr std::string_view name = "EditRequest";
    // edit is required although all its own members are optional: {} is accepted for it, but
    // leaving it out is not.
    static constexpr auto fields = std::tuple{
        field("trackIds", &T::trackIds),
        field("edit", &T::edit),
        field("dryRun", &T::dryRun, {.defaulted = true}),
        field("coverBase64", &T::coverBase64),
        field("kind", &T::kind),
        field("limit", &T::limit, {.defaulted = true}),
    };
};

}  // namespace quillet::json
