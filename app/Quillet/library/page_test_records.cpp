/*
 * Builds record JSON by hand, and the stub replies that carry it. The record functions take a few
 * values from their fields and write the rest as constants; the plural ones join such records into
 * an array. `held` and `finishHeld` are the two halves of one exchange and must be given the same
 * body. Text goes between quotes without escaping, so titles, names, labels and artwork keys must
 * hold no quotes or backslashes.
 */
#include "app/Quillet/library/page_test_records.hpp"

namespace quillet::app::testing {
namespace {

QByteArray number(const std::optional<std::int64_t>& value) {
    return value ? QByteArray::number(qint64(*value)) : QByteArray("null");
}

QByteArray string(const std::optional<QByteArray>& value) {
    return value ? '"' + *value + '"' : QByteArray("null");
}

template <class Fields, class Write>
QByteArray list(const std::vector<Fields>& items, Write write) {
    QByteArray out = "[";
    // The opening bracket alone has size 1, so the first item gets no comma and each later one
    // does: items a and b give [a,b], and an empty vector gives [].
    for (const auto& item : items)
        out += (out.size() > 1 ? "," : "") + write(item);
    return out + "]";
}

}  // namespace

QByteArray trackRecord(const TrackRecord& fields) {
    return R"({"addedAt":1,"artist":"A","artists":[],"available":)" +
           QByteArray(fields.available ? "true" : "false") + R"(,"discNo":)" +
           number(fields.discNo) +
           R"(,"durationMs":185000,"favorite":false,"fileName":"a.flac","folder":"",)"
           R"("format":{"bitsPerSample":16,"channels":2,"codec":"flac","md5":"00",)"
           R"("sampleRate":44100,"totalSamples":44100},"genres":[],"id":)" +
           QByteArray::number(qint64(fields.id)) +
           R"(,"metadataDamaged":false,"replayGain":{},"size":10,"tagsIncomplete":false,)"
           R"("title":")" +
           fields.title + R"("})";
}

QByteArray trackRecords(const std::vector<TrackRecord>& tracks) {
    return list(tracks, trackRecord);
}

QByteArray albumRecord(const AlbumRecord& fields) {
    // An album without an artist id gets a null artist, not an object whose id is null.
    const QByteArray artist = fields.artistId
                                  ? R"({"id":)" + number(fields.artistId) + R"(,"name":"Artist"})"
                                  : QByteArray("null");
    return R"({"addedAt":1,"artist":)" + artist + R"(,"artwork":)" + string(fields.artwork) +
           R"(,"durationMs":)" + QByteArray::number(qint64(fields.durationMs)) + R"(,"id":)" +
           QByteArray::number(qint64(fields.id)) + R"(,"label":)" + string(fields.label) +
           R"(,"maxBitsPerSample":)" + QByteArray::number(qint64(fields.bits)) +
           R"(,"maxSampleRate":)" + QByteArray::number(qint64(fields.rate)) + R"(,"title":")" +
           fields.title + R"(","trackCount":)" + QByteArray::number(qint64(fields.trackCount)) +
           R"(,"year":)" + number(fields.year) + "}";
}

QByteArray albumRecords(const std::vector<AlbumRecord>& albums) {
    return list(albums, albumRecord);
}

QByteArray artistRecord(const ArtistRecord& fields) {
    return R"({"albumCount":)" + QByteArray::number(qint64(fields.albumCount)) + R"(,"artwork":)" +
           string(fields.artwork) + R"(,"id":)" + QByteArray::number(qint64(fields.id)) +
           R"(,"name":")" + fields.name + R"(","sortName":null,"trackCount":)" +
           QByteArray::number(qint64(fields.trackCount)) + "}";
}

kit::testing::StubReply ok(const QByteArray& body) {
    kit::testing::StubReply reply;
    reply.body = body;
    return reply;
}

kit::testing::StubReply held(const QByteArray& body) {
    kit::testing::StubReply reply;
    // The cut is an integer division that `finishHeld` repeats: of a 5-byte body, 2 bytes go out
    // here and the other 3 there.
    reply.body = body.left(body.size() / 2);
    // Announcing the full length keeps the client waiting for the rest; otherwise it would take
    // the first half for the whole body.
    reply.announcedLength = body.size();
    return reply;
}

bool finishHeld(ui::testing::StubLink& link, const QByteArray& body) {
    link.stub.sendHeld(body.mid(body.size() / 2));
    bool answered = false;
    // Sent after the held bytes, as a marker only: whatever its result, its completion ends the
    // wait.
    link.server.info([&](auto) { answered = true; });
    return kit::testing::waitUntil([&] { return answered; });
}

std::vector<QByteArray> targets(const kit::testing::StubHttpServer& stub) {
    std::vector<QByteArray> out;
    for (const auto& request : stub.requests())
        out.push_back(request.target);
    return out;
}

}  // namespace quillet::app::testing
