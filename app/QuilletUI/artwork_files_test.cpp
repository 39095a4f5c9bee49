/*
 * Checks how the picture store names, replaces and refuses files, and which default folder it
 * derives from the environment. The files are real ones in temporary folders; `picture` makes the
 * bytes to store and `contents` reads them back through the returned URL.
 */
#include "app/QuilletUI/artwork_files.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace quillet::ui {
namespace {

// Each call encodes the same small image afresh, and the tests rely on equal bytes for equal
// formats when they compare a stored file with a second call.
QByteArray picture(const char* format) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray contents(const QUrl& file) {
    QFile f(file.toLocalFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

TEST(ArtworkFiles, KeepsThePictureBytesAndOnlyTheLatestFile) {
    QTemporaryDir dir;
    ArtworkFiles files(dir.path() + "/quillet/now-playing");  // made on first use
    const QUrl sourceA("http://127.0.0.1:8840/artwork/a?size=600");
    const QUrl sourceB("http://127.0.0.1:8840/artwork/b?size=600");

    const auto a = files.keep(sourceA, picture("PNG"));
    ASSERT_TRUE(a) << a.error().toStdString();
    EXPECT_TRUE(a->isLocalFile());
    EXPECT_TRUE(a->path().endsWith(".png"));
    EXPECT_EQ(contents(*a), picture("PNG"));

    const auto b = files.keep(sourceB, picture("JPEG"));
    ASSERT_TRUE(b);
    EXPECT_NE(*a, *b);
    // The extension comes from the bytes, as the source URL has none, and "jpeg" is shortened to
    // "jpg".
    EXPECT_TRUE(b->path().endsWith(".jpg"));
    EXPECT_EQ(contents(*b), picture("JPEG"));
    EXPECT_FALSE(QFile::exists(a->toLocalFile()));

    // The same URL again (the next track of the album): the same file, rewritten.
    const auto again = files.keep(sourceB, picture("JPEG"));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *b);
    EXPECT_EQ(contents(*b), picture("JPEG"));
    // Keeping the same URL gives the same path, so the file is overwritten and not removed as a
    // previous one.
    EXPECT_EQ(QDir(dir.path() + "/quillet/now-playing").entryList(QDir::Files).size(), 1);
}

TEST(ArtworkFiles, AFolderThatCannotBeMadeIsAnError) {
    QTemporaryDir dir;
    // A plain file stands where a parent folder is needed, so making the folder fails whatever
    // rights the user has.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ArtworkFiles files(dir.path() + "/file/now-playing");
    EXPECT_FALSE(files.keep(QUrl("http://127.0.0.1/a"), picture("PNG")));
}

TEST(ArtworkFiles, FolderFollowsTheCacheVariable) {
    const struct {
        const char* cacheHome;  // nullptr: unset
        const char* folder;
    } cases[] = {
        {"/var/cache/u", "/var/cache/u/quillet/now-playing"},
        {nullptr, "/home/u/.cache/quillet/now-playing"},
        {"", "/home/u/.cache/quillet/now-playing"},
        {"relative/cache", "/home/u/.cache/quillet/now-playing"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        // A fixed home folder makes the expected paths independent of the machine that runs the
        // test.
        environment.insert("HOME", "/home/u");
        if (c.cacheHome) environment.insert("XDG_CACHE_HOME", c.cacheHome);
        EXPECT_EQ(ArtworkFiles::defaultFolder(environment), c.folder);
    }
}

}  // namespace
}  // namespace quillet::ui
