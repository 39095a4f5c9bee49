#include "server/streaming/track_source.hpp"

#include <sys/stat.h>

#include "formats/flac_layout.hpp"
#include "formats/mp4_reader.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/track_file_check.hpp"

namespace quillet::streaming {

namespace {

constexpr std::size_t kStreamInfoBytes = 34;

struct FileState {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // whole seconds since 1970; 0 when earlier
};

std::expected<FileState, StreamError> file_state(io::FileDescriptor file) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(StreamError{410, "file missing"});
    return FileState{static_cast<std::uint64_t>(st.st_size),
                     st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec)};
}

struct Layout {
    std::uint64_t audio_offset = 0;
    std::vector<std::uint8_t> stream_info;
};

// The stored layout while the file keeps its size and time; otherwise the file's own, stored for
// the next request. A stored STREAMINFO that is not a whole 34-byte block would make a header
// that players cannot read, so it counts as stale as well.
//
// A file whose size or time changed was rewritten after the scan read its tags (another program
// retagged it, or copied an older or newer copy over it, times kept): its row gets the new layout
// with the mark for a re-read instead of the file's time, whatever that time, so that the next
// scan reads the new tags. Storing the time would make the scan take the file as unchanged. A
// row already marked keeps its mark, and each request reads the layout from the file until the
// scan has read it.
std::expected<Layout, StreamError> flac_layout(catalogue::Library& library, std::int64_t id,
                                               const catalogue::TrackFile& file,
                                               const FileState& now, io::FileDescriptor handle) {
    if (static_cast<std::int64_t>(now.size) == file.size && now.mtime == file.mtime &&
        file.stream_info.size() == kStreamInfoBytes) {
        return Layout{static_cast<std::uint64_t>(file.audio_offset), file.stream_info};
    }
    // Only what the stream needs: a picture of several megabytes in the head is passed over.
    auto read = formats::read_stream_layout(handle);
    if (!read)
        return std::unexpected(StreamError{422, "cannot read FLAC: " + read.error().message()});
    const auto& body = read->stream_info.body;
    if (file.mtime == catalogue::kMarkedForReread)
        return Layout{read->audio_offset, {body.begin(), body.end()}};
    const bool changed =
        static_cast<std::int64_t>(now.size) != file.size || now.mtime != file.mtime;
    auto stored = library.update_track_layout(id, static_cast<std::int64_t>(now.size),
                                              changed ? catalogue::kMarkedForReread : now.mtime,
                                              static_cast<std::int64_t>(read->audio_offset), body);
    if (!stored) {
        return std::unexpected(StreamError{422, "cannot read FLAC: " + stored.error().message});
    }
    return Layout{read->audio_offset, {body.begin(), body.end()}};
}

}  // namespace

std::string_view content_type_for(std::string_view format) {
    if (format == "flac") return "audio/flac";
    if (format == "wav") return "audio/wav";
    if (format == "aiff") return "audio/aiff";
    return "audio/mp4";
}

std::expected<StreamSource, StreamError> source_for_file(catalogue::Library& library,
                                                         std::int64_t id,
                                                         const catalogue::TrackFile& file,
                                                         bool normalise) {
    if (!file.available) return std::unexpected(StreamError{410, "track file is unavailable"});
    auto opened = catalogue::open_track_file(file);
    if (!opened) {
        if (opened.error().kind == catalogue::TrackFileRefusal::Kind::missing) {
            return std::unexpected(StreamError{410, "file missing"});
        }
        return std::unexpected(StreamError{410, std::string(catalogue::kFileChangedText)});
    }
    const auto handle = std::make_shared<const io::UniqueFileDescriptor>(std::move(*opened));
    auto now = file_state(*handle);
    if (!now) return std::unexpected(now.error());

    StreamSource source;
    source.path = file.path;
    source.file = handle;
    source.content_type = content_type_for(file.format);
    source.end = now->size;
    if (!normalise) return source;

    if (file.format == "flac") {
        auto layout = flac_layout(library, id, file, *now, *handle);
        if (!layout) return std::unexpected(layout.error());
        source.prefix = normalised_flac_prefix(layout->stream_info);
        source.start = layout->audio_offset;
    } else if (file.format == "alac") {
        auto fast = formats::mp4_fast_start(*handle);
        if (!fast) return std::unexpected(StreamError{422, "cannot read ALAC: " + fast.error()});
        if (*fast) {
            source.prefix = std::move((*fast)->head);
            source.start = (*fast)->mdat_start;
            source.end = (*fast)->mdat_end;
        }
    }
    return source;
}

}  // namespace quillet::streaming
