/*
 * Checks the rules that turn a track into MPRIS values, with no bus involved: a full track, one
 * without album and picture, ids at both ends of the 64-bit range, and the status word for each
 * pair of flags.
 */
#include "app/QuilletUI/mpris_metadata.hpp"

#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QStringList>

namespace quillet::ui {
namespace {

// Title and artist hold non-ASCII letters, so a wrong text conversion shows up in the comparisons.
kit::schemas::Track track(std::int64_t id, std::optional<std::string> album) {
    kit::schemas::Track t;
    t.id = id;
    t.title = "Só Danço Samba";
    t.artist = "Stan Getz & João Gilberto";
    t.album = std::move(album);
    t.durationMs = 221'467;
    return t;
}

TEST(MprisMetadata, HoldsTheTrackFieldsInTheirBusTypes) {
    const QUrl art = QUrl::fromLocalFile("/cache/quillet/now-playing/ab.jpg");
    const QVariantMap m = mprisMetadata(track(42, "Getz/Gilberto"), art);

    EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/quillet/track/42");
    EXPECT_EQ(m.value("xesam:title").toString(), QString::fromUtf8("Só Danço Samba"));
    EXPECT_EQ(m.value("xesam:artist").toStringList(),
              QStringList{QString::fromUtf8("Stan Getz & João Gilberto")});
    EXPECT_EQ(m.value("xesam:album").toString(), "Getz/Gilberto");
    // The stored type is checked by itself, because toLongLong would also accept a narrower
    // integer, and the type decides how the value is sent on the bus.
    EXPECT_EQ(m.value("mpris:length").metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(m.value("mpris:length").toLongLong(), 221'467'000);
    EXPECT_EQ(m.value("mpris:artUrl").toString(), "file:///cache/quillet/now-playing/ab.jpg");
    // Fails on an extra key, which the checks above would not notice.
    EXPECT_EQ(m.size(), 6);
}

TEST(MprisMetadata, LeavesOutAnAbsentAlbumAndPicture) {
    const QVariantMap m = mprisMetadata(track(42, std::nullopt), std::nullopt);
    // QVariantMap keeps its keys sorted, so the expected names are in alphabetical order.
    EXPECT_EQ(QStringList(m.keys()),
              (QStringList{"mpris:length", "mpris:trackid", "xesam:artist", "xesam:title"}));
}

TEST(MprisMetadata, TrackIdsAreValidObjectPathsForEveryId) {
    const struct {
        std::int64_t id;
        const char* path;
    } cases[] = {
        {0, "/org/mpris/MediaPlayer2/quillet/track/0"},
        {-5, "/org/mpris/MediaPlayer2/quillet/track/n5"},
        {std::numeric_limits<std::int64_t>::min(),
         "/org/mpris/MediaPlayer2/quillet/track/n9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(),
         "/org/mpris/MediaPlayer2/quillet/track/9223372036854775807"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mprisTrackId(c.id), c.path);
        // QDBusObjectPath empties itself when given a malformed path, so a path that is still
        // there was valid.
        EXPECT_FALSE(QDBusObjectPath(mprisTrackId(c.id)).path().isEmpty()) << c.id;
    }
}

TEST(MprisMetadata, PlaybackStatus) {
    EXPECT_EQ(mprisPlaybackStatus(false, false), "Stopped");
    EXPECT_EQ(mprisPlaybackStatus(false, true), "Stopped");
    EXPECT_EQ(mprisPlaybackStatus(true, true), "Playing");
    EXPECT_EQ(mprisPlaybackStatus(true, false), "Paused");
}

}  // namespace
}  // namespace quillet::ui
