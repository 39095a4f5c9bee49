#include "server/scanner/file_read.hpp"

#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/io/page_buffer.hpp"
#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "formats/flac_layout.hpp"
#include "formats/flac_metadata.hpp"
#include "formats/formats.hpp"
#include "server/scanner/file_names.hpp"

namespace quillet::scanner {

namespace {

// The pictures of one file, viewed where they lie: a FLAC file's in its head, which is read once
// and not copied from, another format's in the copies its reader made. A picture can take 16 MiB,
// and the server's heap keeps freed blocks of that size with the reader thread that freed them,
// where no budget sees them: the pages of the bytes the pictures lie in go back to the system
// when these are let go.
struct FilePictures {
    std::vector<formats::Bytes> held;  // what the pictures lie in
    std::vector<formats::View> pictures;

    FilePictures() = default;
    FilePictures(FilePictures&&) = default;
    FilePictures& operator=(FilePictures&&) = default;
    ~FilePictures() {
        for (auto& bytes : held)
            io::release_pages(bytes);
    }
};

// What the container readers give, before the texts are derived.
struct Stream {
    catalogue::ScannedFile parsed;
    formats::TagList tags;
    FilePictures pictures;
};

std::expected<Stream, std::string> read_flac(const std::filesystem::path& path) {
    auto file = io::open_read(path);
    if (!file) return std::unexpected(file.error());
    auto layout = formats::read_layout_from_handle(*file);
    file = io::UniqueFileDescriptor();
    if (!layout) return std::unexpected(layout.error().message());
    Stream stream;
    stream.tags = formats::read_vorbis_comments(layout->head, *layout);
    FilePictures& pictures = stream.pictures;
    for (const auto& picture : formats::view_pictures(layout->head, *layout, pictures.held))
        pictures.pictures.push_back(picture.data);
    // Moved, the head's bytes stay where the views see them.
    if (!pictures.pictures.empty()) {
        pictures.held.push_back(std::move(layout->head));
    } else {
        io::release_pages(layout->head);
    }
    catalogue::ScannedFile& p = stream.parsed;
    const formats::StreamInfo& info = layout->stream_info;
    p.format = "flac";
    p.sample_rate = info.sample_rate;
    p.channels = info.channels;
    p.bits = info.bits;
    p.total_samples = info.total_samples;
    p.audio_identity = info.md5;
    p.stream_info = info.body;
    p.audio_offset = layout->audio_offset;
    p.metadata_end = layout->metadata_end;
    return stream;
}

std::expected<Stream, std::string> read_container(const std::filesystem::path& path,
                                                  formats::ContainerKind kind) {
    auto layout = formats::read_other(path, kind);
    if (!layout) return std::unexpected(std::move(layout.error()));
    Stream stream;
    stream.tags = std::move(layout->tags);
    stream.pictures.held = std::move(layout->pictures);
    for (const auto& picture : stream.pictures.held)
        stream.pictures.pictures.push_back(picture);
    catalogue::ScannedFile& p = stream.parsed;
    p.format = std::move(layout->format);
    p.sample_rate = layout->sample_rate;
    p.channels = layout->channels;
    p.bits = layout->bits;
    p.total_samples = layout->total_samples;
    p.audio_identity = layout->hash;
    p.audio_offset = layout->audio_start;
    p.metadata_end = layout->audio_start;
    return stream;
}

std::optional<catalogue::ScannedArtwork> artwork_row(std::optional<artwork::StoredArtwork> stored) {
    if (!stored) return std::nullopt;
    return catalogue::ScannedArtwork{std::move(stored->hash), stored->width, stored->height};
}

std::optional<catalogue::ScannedFile> failed_file(std::atomic<std::int64_t>& failed,
                                                  const FileEntry& file, std::string_view error) {
    log::get("scanner")->warn("cannot read FLAC path={} error={}", log::escaped(file.rel_path),
                              log::escaped(error));
    failed.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
}

std::optional<catalogue::ScannedFile> read_file(const std::filesystem::path& root,
                                                ScanArtwork& artwork,
                                                std::atomic<std::int64_t>& failed,
                                                const FileEntry& file) {
    const auto path = root / file.rel_path;
    const auto kind = formats::container_of(path);
    auto stream = kind == formats::ContainerKind::Flac
                      ? read_flac(path)
                      : read_container(path, kind.value_or(formats::ContainerKind::Wav));
    if (!stream) return failed_file(failed, file, stream.error());
    catalogue::ScannedFile parsed = std::move(stream->parsed);
    parsed.rel_path = file.rel_path;
    parsed.size = file.size;
    parsed.mtime = file.mtime;
    parsed.tags = formats::from_vorbis(stream->tags);

    auto parts = path_parts(file.rel_path);
    auto numbered = split_numbered(parts.stem);
    parsed.folder = std::move(parts.folder);
    parsed.file_name = std::move(parts.file_name);
    const formats::TrackTags& tags = parsed.tags;
    parsed.title = tags.title.value_or(std::move(numbered.name));
    parsed.track_no = tags.track_no ? tags.track_no : tags.title ? std::nullopt : numbered.number;
    parsed.tags_incomplete = !tags.title || tags.artists.empty() || !tags.album;

    auto embedded = artwork.first_usable(stream->pictures.pictures, file.rel_path);
    parsed.cover_waiting = embedded.waiting;
    if (embedded.artwork) {
        parsed.artwork = artwork_row(std::move(embedded.artwork));
        parsed.artwork_origin = "embedded";
    } else {
        auto folder = artwork.folder_cover(root, parsed.folder);
        parsed.cover_waiting = parsed.cover_waiting || folder.waiting;
        parsed.artwork = artwork_row(std::move(folder.artwork));
        parsed.artwork_origin = "folder";
    }
    if (parsed.cover_waiting) {
        log::get("scanner")->warn(
            "cover not made: its picture needs a library that is not installed; the file is read "
            "again once it is path={}",
            log::escaped(file.rel_path));
    }
    return parsed;
}

}  // namespace

std::optional<catalogue::ScannedFile> parse_file(const std::filesystem::path& root,
                                                 ScanArtwork& artwork,
                                                 std::atomic<std::int64_t>& failed,
                                                 const FileEntry& file) {
    // Whatever goes wrong with one file (running out of memory over it included) fails that
    // file, not the scan.
    try {
        return read_file(root, artwork, failed, file);
    } catch (const std::exception& error) {
        return failed_file(failed, file, error.what());
    }
}

}  // namespace quillet::scanner
