/*
 * Describes the duplicates report to the JSON layer through Record specialisations, from single
 * members and files up to the report that holds both kinds of group. The field tuples name the
 * keys, fix their order and carry the schema descriptions. No value is computed or checked here:
 * counts, sizes and limits are written as the structs hold them, so the descriptions must be kept
 * in step with the code that fills the report.
 */
#pragma once

// JSON form and component schemas of the duplicates report.

#include "core/json/record.hpp"
#include "model/duplicates.hpp"

namespace quillet::json {

// artist, year, label and artwork are optional and become null when unset. folders is a plain
// vector, so an album without any gives [].
template <>
struct Record<model::DuplicateMember> {
    using T = model::DuplicateMember;
    static constexpr std::string_view name = "DuplicateMember";
    static constexpr std::string_view description = "One album of a possible duplicate group.";
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("title", &T::title),
        field("artist", &T::artist),
        field("year", &T::year),
        field("label", &T::label),
        field("artwork", &T::artwork),
        field("trackCount", &T::trackCount),
        field("quality", &T::quality, {.description = "Best track quality, e.g. \"24/96\"."}),
        field("sizeBytes", &T::sizeBytes),
        field("folders", &T::folders,
              {.description = "Folders (inside the music folder) that hold this album's files."}),
    };
};

// kind and differences are plain strings, so the schema does not restrict them to known values. A
// new duplicate_kind constant needs its line in the description below. The differences are the
// display sentences of duplicate_difference themselves, not codes to be looked up.
template <>
struct Record<model::DuplicateGroup> {
    using T = model::DuplicateGroup;
    static constexpr std::string_view name = "DuplicateGroup";
    static constexpr std::string_view description = "Albums that look like the same album.";
    static constexpr auto fields = std::tuple{
        field("kind", &T::kind,
              {.description =
                   "`split`: files of one folder ended up in different albums (tags disagree);\n"
                   "`copy`: the same album in several folders with the same quality and track "
                   "count;\n"
                   "`version`: same title but a different quality, track count or edition."}),
        field("title", &T::title),
        field("members", &T::members),
        field("differences", &T::differences,
              {.description = "What differs between the members, for the person to judge."}),
    };
};

// Only album is nullable here. Unlike in DuplicateMember, artist is a plain string, so an unset
// one is written as "" and not as null.
template <>
struct Record<model::DuplicateFile> {
    using T = model::DuplicateFile;
    static constexpr std::string_view name = "DuplicateFile";
    static constexpr std::string_view description =
        "One file of a group of files with identical audio.";
    static constexpr auto fields = std::tuple{
        field("trackId", &T::trackId),
        field("title", &T::title),
        field("artist", &T::artist),
        field("album", &T::album),
        field("path", &T::path, {.description = "Path inside the music folder."}),
        field("sizeBytes", &T::sizeBytes),
        field("quality", &T::quality),
    };
};

template <>
struct Record<model::DuplicateFileGroup> {
    using T = model::DuplicateFileGroup;
    static constexpr std::string_view name = "DuplicateFileGroup";
    static constexpr std::string_view description =
        "Files whose audio is bit-for-bit the same (same FLAC audio MD5 and length), whatever\n"
        "their tags or names say.";
    // By the description of wastedBytes, files of 30, 28 and 28 MB would count as 56 MB: the
    // largest is taken as the one to keep.
    static constexpr auto fields = std::tuple{
        field("md5", &T::md5),
        field("files", &T::files),
        field("wastedBytes", &T::wastedBytes,
              {.description = "Space the extra copies take (all but the largest file)."}),
    };
};

// fileGroups may be cut short while fileGroupsTotal is not: with 620 groups, the list would hold
// 500 and the total would say 620. A reader should therefore not take the list's length for the
// total. wastedBytes is described as covering all groups, so it can exceed the sum over the listed
// ones.
template <>
struct Record<model::DuplicateReport> {
    using T = model::DuplicateReport;
    static constexpr std::string_view name = "DuplicateReport";
    static constexpr auto fields = std::tuple{
        field("groups", &T::groups),
        field("albumsInvolved", &T::albumsInvolved,
              {.description = "Albums that are in some group."}),
        field("fileGroups", &T::fileGroups,
              {.description = "Identical audio files, largest waste first (at most 500 groups)."}),
        field("fileGroupsTotal", &T::fileGroupsTotal,
              {.description = "Number of groups before the limit."}),
        field("wastedBytes", &T::wastedBytes,
              {.description = "Space the extra copies take, over all groups."}),
    };
};

}  // namespace quillet::json
