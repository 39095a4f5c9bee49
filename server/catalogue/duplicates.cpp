#include <algorithm>
#include <unordered_map>

#include "server/catalogue/count_query.hpp"
#include "server/catalogue/duplicate_groups.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/quality.hpp"

namespace quillet::catalogue {

namespace {

constexpr std::size_t kFileGroupsKept = 500;

// Every album with a track row, available or not; folders are filled in afterwards.
constexpr std::string_view kMembers =
    "SELECT al.id, al.title, ar.name, al.year, al.label, al.artwork_hash, count(t.id), "
    "max(t.bits), max(t.sample_rate), coalesce(sum(t.size), 0) "
    "FROM albums al JOIN tracks t ON t.album_id = al.id "
    "LEFT JOIN artists ar ON ar.id = al.album_artist_id GROUP BY al.id";

// Files of identical audio: the same hash and the same length in samples on more than one track.
// Only files that are there count: a copy the librarian removed (its row kept, marked unavailable)
// is no longer a duplicate and no longer wastes space. The all-zero hash is what a FLAC file
// without an audio MD5 stores; it identifies nothing. The hashes that occur more than once come
// first from a walk of the hash index, so only their rows are read from the table.
constexpr std::string_view kFiles =
    "SELECT t.flac_md5, t.id, t.title, t.artist_display, al.title, t.folder, t.file_name, "
    "t.size, t.bits, t.sample_rate "
    "FROM tracks t LEFT JOIN albums al ON al.id = t.album_id "
    "WHERE t.available = 1 AND t.flac_md5 IN (SELECT flac_md5 FROM tracks "
    "WHERE flac_md5 <> '' AND flac_md5 <> ?1 GROUP BY flac_md5 HAVING count(*) > 1) "
    "AND EXISTS (SELECT 1 FROM tracks d WHERE d.flac_md5 = t.flac_md5 "
    "AND d.total_samples = t.total_samples AND d.id <> t.id AND d.available = 1) "
    "ORDER BY t.flac_md5, t.size DESC, t.id";
constexpr std::string_view kNoHash = "00000000000000000000000000000000";

model::DuplicateMember member_row(sqlite::Row& row) {
    model::DuplicateMember member;
    member.id = row.integer(0);
    member.title = row.text(1);
    member.artist = row.optional_text(2);
    member.year = row.optional_integer(3);
    member.label = row.optional_text(4);
    member.artwork = row.optional_text(5);
    member.trackCount = row.integer(6);
    member.quality = admin::quality(row.integer(7), row.integer(8));
    member.sizeBytes = row.integer(9);
    return member;
}

struct FileRow {
    std::string md5;
    model::DuplicateFile file;
};

FileRow file_row(sqlite::Row& row) {
    FileRow out;
    out.md5 = row.text(0);
    auto& file = out.file;
    file.trackId = row.integer(1);
    file.title = row.text(2);
    file.artist = row.text(3);
    file.album = row.optional_text(4);
    const std::string folder = row.text(5);
    const std::string name = row.text(6);
    file.path = folder.empty() ? name : folder + "/" + name;
    file.sizeBytes = row.integer(7);
    file.quality = admin::quality(row.integer(8), row.integer(9));
    return out;
}

}  // namespace

Result<model::DuplicateReport> Library::duplicate_albums() {
    model::DuplicateReport report;
    {
        auto db = pool_.read();
        std::unordered_map<std::int64_t, std::vector<std::string>> folders;
        auto folder_rows = db->cached(
            "SELECT album_id, folder FROM tracks WHERE album_id IS NOT NULL "
            "GROUP BY album_id, folder");
        if (!folder_rows) return std::unexpected(folder_rows.error());
        auto walked = sqlite::for_each_row(**folder_rows, [&](sqlite::Row& row) {
            const std::int64_t album = row.integer(0);
            folders[album].push_back(row.text(1));
        });
        if (!walked) return std::unexpected(walked.error());

        auto members = query::query_rows(*db, kMembers, {}, member_row);
        if (!members) return std::unexpected(members.error());
        for (auto& member : *members) {
            if (auto found = folders.find(member.id); found != folders.end()) {
                member.folders = std::move(found->second);
                std::ranges::sort(member.folders);
            }
        }
        report = admin::find_duplicates(std::move(*members));
    }
    // The reader above is back in the pool before the file report takes one.
    auto files = duplicate_files();
    if (!files) return std::unexpected(files.error());
    report.fileGroups = std::move(files->groups);
    report.fileGroupsTotal = files->total;
    report.wastedBytes = files->wastedBytes;
    return report;
}

Result<DuplicateFiles> Library::duplicate_files() {
    auto db = pool_.read();
    const std::vector<sqlite::Value> values{std::string(kNoHash)};
    auto rows = query::query_rows(*db, kFiles, values, file_row);
    if (!rows) return std::unexpected(rows.error());

    // Rows come largest first within a hash, so the first file of a group is the one to keep.
    DuplicateFiles out;
    for (auto& row : *rows) {
        if (out.groups.empty() || out.groups.back().md5 != row.md5) {
            out.groups.emplace_back().md5 = std::move(row.md5);
        } else {
            out.groups.back().wastedBytes += row.file.sizeBytes;
        }
        out.groups.back().files.push_back(std::move(row.file));
    }
    for (const auto& group : out.groups)
        out.wastedBytes += group.wastedBytes;
    std::ranges::stable_sort(out.groups, std::ranges::greater{},
                             &model::DuplicateFileGroup::wastedBytes);
    out.total = static_cast<std::int64_t>(out.groups.size());
    if (out.groups.size() > kFileGroupsKept) out.groups.resize(kFileGroupsKept);
    return out;
}

}  // namespace quillet::catalogue
