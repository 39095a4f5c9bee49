#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletUI/stub_link_fixture.hpp"

// Test support: the server's records of albums, tracks and artists as JSON, for the pages'
// tests against the stub server.
namespace quillet::app::testing {

struct TrackRecord {
    std::int64_t id = 1;
    bool available = true;
    std::optional<std::int64_t> discNo;
    QByteArray title = "Track";
};
QByteArray trackRecord(const TrackRecord& fields);
QByteArray trackRecords(const std::vector<TrackRecord>& tracks);

struct AlbumRecord {
    std::int64_t id = 1;
    QByteArray title = "Album";
    std::optional<std::int64_t> artistId = 5;
    std::optional<QByteArray> artwork = "cover-key";
    std::optional<std::int64_t> year;
    std::optional<QByteArray> label;
    std::int64_t trackCount = 1;
    std::int64_t durationMs = 60000;
    std::int64_t bits = 16;
    std::int64_t rate = 44100;
};
QByteArray albumRecord(const AlbumRecord& fields);
QByteArray albumRecords(const std::vector<AlbumRecord>& albums);

struct ArtistRecord {
    std::int64_t id = 5;
    QByteArray name = "Artist";
    std::optional<QByteArray> artwork = "portrait-key";
    std::int64_t albumCount = 0;
    std::int64_t trackCount = 0;
};
QByteArray artistRecord(const ArtistRecord& fields);

// A 200 reply with `body`.
kit::testing::StubReply ok(const QByteArray& body);
// A 200 reply of which only the headers and the first half of `body` go out; the test sends the
// rest with `StubHttpServer::sendHeld` (a reply that comes late).
kit::testing::StubReply held(const QByteArray& body);
// Sends the second half of a held reply's `body`, then waits until a further request has made
// its round trip on the same link, by which time the held reply has been handled; false when
// that did not happen in time.
bool finishHeld(ui::testing::StubLink& link, const QByteArray& body);

// The targets ("/path?query") that the stub received, in order.
std::vector<QByteArray> targets(const kit::testing::StubHttpServer& stub);

}  // namespace quillet::app::testing
