/*
 * Builds the JSON text of albums, album pages, tracks and album details for the library tests. The
 * larger builders join the output of the smaller ones, so a field changed in albumJson or
 * trackJson shows up in the pages and details too. Fields without a parameter have fixed values.
 */
#include "app/Quillet/library/library_json_fixture.hpp"

namespace quillet::app::testing {

namespace {

// The cast settles which overload of QByteArray::number is used, as std::int64_t and qint64 are
// not the same type on every platform.
QByteArray number(std::int64_t value) {
    return QByteArray::number(qint64(value));
}

// Nothing is escaped, so the text must not contain quotes, backslashes or control characters.
QByteArray quoted(const std::string& text) {
    return '"' + QByteArray::fromStdString(text) + '"';
}

}  // namespace

// The artist's name is used only together with an artistId; without the id the artist is null.
QByteArray albumJson(const AlbumFields& fields) {
    const QByteArray artist = fields.artistId ? R"({"id":)" + number(*fields.artistId) +
                                                    R"(,"name":)" + quoted(fields.artistName) + "}"
                                              : QByteArray("null");
    return R"({"addedAt":1,"artist":)" + artist + R"(,"artwork":)" +
           (fields.artwork ? quoted(*fields.artwork) : QByteArray("null")) +
           R"(,"durationMs":1000,"id":)" + number(fields.id) +
           R"(,"label":null,"maxBitsPerSample":)" + number(fields.bits) + R"(,"maxSampleRate":)" +
           number(fields.rate) + R"(,"title":)" + quoted(fields.title) +
           R"(,"trackCount":1,"year":null})";
}

// The ids run from `first` to `first + count - 1`: first 3 and count 2 give albums 3 and 4.
// `total` is written as given, so a page can stand for part of a longer list.
QByteArray albumPageJson(std::int64_t first, std::int64_t count, std::int64_t total) {
    QByteArray items;
    for (std::int64_t id = first; id < first + count; ++id) {
        if (!items.isEmpty()) items += ',';
        items += albumJson({.id = id, .title = "Album " + std::to_string(id)});
    }
    return R"({"items":[)" + items + R"(],"total":)" + number(total) + "}";
}

QByteArray trackJson(std::int64_t id, bool available) {
    return R"({"addedAt":1,"artist":"A","artists":[],"available":)" +
           QByteArray(available ? "true" : "false") +
           R"(,"durationMs":1000,"favorite":false,"fileName":"a.flac","folder":"",)"
           R"("format":{"bitsPerSample":16,"channels":2,"codec":"flac","md5":"00",)"
           R"("sampleRate":44100,"totalSamples":44100},"genres":[],"id":)" +
           number(id) +
           R"(,"metadataDamaged":false,"replayGain":{},"size":10,"tagsIncomplete":false,)"
           R"("title":"T"})";
}

// `available` is read by the index of trackIds, so it needs at least as many entries. The album's
// own trackCount stays 1 however many tracks are listed.
QByteArray albumDetailJson(std::int64_t id, const std::vector<std::int64_t>& trackIds,
                           const std::vector<bool>& available) {
    QByteArray tracks;
    for (std::size_t i = 0; i < trackIds.size(); ++i) {
        if (i > 0) tracks += ',';
        tracks += trackJson(trackIds[i], available[i]);
    }
    return R"({"album":)" + albumJson({.id = id}) + R"(,"tracks":[)" + tracks + "]}";
}

}  // namespace quillet::app::testing
