#pragma once

#include <QString>

// Test support: albums of silent FLAC tracks added to a library's music folder before its server
// scans it, many and long at little cost (silence takes almost no room).
namespace quillet::app::testing {

struct SilentAlbums {
    QString albumArtist;
    // The tracks' artist; the album artist when empty.
    QString trackArtist;
    // The album's title; with more than one album, followed by " 01", " 02" and so on.
    QString album;
    int albums = 1;
    // Each album's tracks, titled "Part 01", "Part 02" and so on.
    int tracks = 1;
    int seconds = 1;
};

// Adds the albums to `music`, each in a folder "<album artist>/<album>".
void addSilentAlbums(const QString& music, const SilentAlbums& albums);

}  // namespace quillet::app::testing
