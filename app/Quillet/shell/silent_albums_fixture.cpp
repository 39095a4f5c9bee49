/*
 * Encodes a single silent FLAC with sox and flac, then has a Python script copy it once per track
 * and tag each copy with mutagen. The audio is thus encoded once, however many tracks are asked
 * for.
 */
#include "app/Quillet/shell/silent_albums_fixture.hpp"

#include <string>

#include "formats/audio_fixture.hpp"

namespace quillet::app::testing {

void addSilentAlbums(const QString& music, const SilentAlbums& albums) {
    using formats::testing::quote;
    const std::string root = music.toStdString();
    const std::string wav = root + "/.silence.wav";
    const std::string flac = root + "/.silence.flac";
    // Joined by && so that a failed step stops the rest. The WAV is removed here, but the FLAC
    // stays as the template that the script below copies and deletes last.
    formats::testing::run("mkdir -p " + quote(root) + " && sox -n -r 44100 -b 16 -c 2 " +
                          quote(wav) + " trim 0 " + std::to_string(albums.seconds) +
                          " && flac -s -f -o " + quote(flac) + " " + quote(wav) + " && rm " +
                          quote(wav));
    const QString trackArtist =
        albums.trackArtist.isEmpty() ? albums.albumArtist : albums.trackArtist;
    // With album "Calm", 2 albums and 2 tracks, the folders are "Calm 01" and "Calm 02", each
    // holding 01.flac and 02.flac; track numbers restart at 1 in each. A single album keeps the
    // plain title.
    formats::testing::python(
        "import os, shutil\n"
        "from mutagen.flac import FLAC\n"
        "root, template = " +
        quote(root) + ", " + quote(flac) + "\n" +
        "artist, performer, title = " + quote(albums.albumArtist.toStdString()) + ", " +
        quote(trackArtist.toStdString()) + ", " + quote(albums.album.toStdString()) + "\n" +
        "albums, tracks = " + std::to_string(albums.albums) + ", " + std::to_string(albums.tracks) +
        "\n"
        "for a in range(1, albums + 1):\n"
        "    album = title if albums == 1 else '%s %02d' % (title, a)\n"
        "    folder = os.path.join(root, artist, album)\n"
        "    os.makedirs(folder, exist_ok=True)\n"
        "    for n in range(1, tracks + 1):\n"
        "        path = os.path.join(folder, '%02d.flac' % n)\n"
        "        shutil.copyfile(template, path)\n"
        "        tags = FLAC(path)\n"
        "        tags.update({'TITLE': 'Part %02d' % n, 'ARTIST': performer,\n"
        "                     'ALBUMARTIST': artist, 'ALBUM': album, 'TRACKNUMBER': str(n)})\n"
        "        tags.save()\n"
        "os.remove(template)\n");
}

}  // namespace quillet::app::testing
