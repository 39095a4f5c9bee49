// The whole app in this process with the real server of this build on the demo library: a
// track's tags edited through the tag editor sheet, then the edit undone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>

#include "app/Quillet/app_scenes.hpp"
#include "app/Quillet/live_app_fixture.hpp"
#include "app/Quillet/mini_player_model.hpp"
#include "app/Quillet/process_wait_fixture.hpp"
#include "app/Quillet/tag_edit_undo.hpp"
#include "app/Quillet/tag_editor_sheet_model.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

QQuickWindow* shownWindow(const QString& title) {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == title && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    return nullptr;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
}

// The file's tags as metaflac exports them, one NAME=value a line.
QString exportedTags(const QString& path) {
    QProcess metaflac;
    metaflac.start("metaflac", {"--export-tags-to=-", path});
    if (!metaflac.waitForFinished(60'000) || metaflac.exitCode() != 0) return {};
    return QString::fromUtf8(metaflac.readAllStandardOutput());
}

// The title of one track changed in the sheet that the main window shows for the app's tag
// target: reviewed first (the sheet lists the result), then written into the file. Undoing the
// edit restores the file byte for byte.
TEST(LiveEditing, TitleWrittenThenUndone) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());

    std::optional<kit::schemas::AlbumDetail> album;
    app.model().server().albums({}, [&](auto page) {
        if (!page || page->items.empty()) {
            album = kit::schemas::AlbumDetail{};
            return;
        }
        app.model().server().album(page->items.front().id, [&](auto detail) {
            album = detail ? std::move(*detail) : kit::schemas::AlbumDetail{};
        });
    });
    ASSERT_TRUE(waitUntil([&] { return album.has_value(); }, 60s));
    ASSERT_FALSE(album->tracks.empty());
    const kit::schemas::Track track = album->tracks.front();

    // The track's folder is relative to the library's folder.
    const QString path = QDir(app.musicFolder())
                             .filePath(QString::fromStdString(track.folder) + "/" +
                                       QString::fromStdString(track.fileName));
    const QByteArray before = bytesOf(path);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(exportedTags(path).isEmpty());

    app.model().setTagTarget(TagTarget{.tracks = {track}});
    auto* sheet = qobject_cast<TagEditorSheetModel*>(app.main().tagSheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return app.visibleItems("sheetTitle").size() == 1u; }, 60s));
    ASSERT_TRUE(waitUntil([&] { return sheet->loaded(); }, 60s));
    ASSERT_EQ(sheet->value("title"), QString::fromStdString(track.title));

    const QString title = "Edited In Place";
    sheet->setValue("title", title);
    ASSERT_TRUE(sheet->canReview());
    sheet->review();
    ASSERT_TRUE(waitUntil([&] { return sheet->phase() != "working"; }, 60s));
    ASSERT_EQ(sheet->phase(), "reviewing") << sheet->error().toStdString();
    EXPECT_FALSE(sheet->results()->written());
    EXPECT_TRUE(waitUntil([&] { return app.visibleItems("tagResults").size() == 1u; }, 60s));
    EXPECT_EQ(bytesOf(path), before);

    ASSERT_TRUE(sheet->canWrite());
    sheet->write();
    ASSERT_TRUE(waitUntil([&] { return sheet->phase() != "working"; }, 60s));
    ASSERT_EQ(sheet->phase(), "done") << sheet->error().toStdString();
    EXPECT_TRUE(sheet->results()->written());
    const QString written = exportedTags(path);
    EXPECT_TRUE(written.split('\n').contains("TITLE=" + title)) << written.toStdString();
    EXPECT_NE(bytesOf(path), before);

    sheet->close();
    ASSERT_TRUE(waitUntil([&] { return app.main().tagSheet() == nullptr; }, 60s));

    undoLastTagEdit(track, app.model());
    EXPECT_TRUE(waitUntil([&] { return bytesOf(path) == before; }, 60s))
        << exportedTags(path).toStdString();
    EXPECT_TRUE(
        exportedTags(path).split('\n').contains("TITLE=" + QString::fromStdString(track.title)));
}

// The switch to the mini player and back, by the scenes' commands, over the live app: the mini
// player replaces the main window, and the main window comes back in its place.
TEST(LiveEditing, MiniPlayerSwitchAndBack) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    QQmlEngine* engine = qmlEngine(&app.window());
    ASSERT_NE(engine, nullptr);
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.json"));
    MiniPlayerModel mini(app.model(), settings.store());
    auto scenes = appWindowScenes(*engine, app.window(), mini);
    ASSERT_TRUE(waitUntil([&] { return app.window().isVisible(); }, 60s));

    scenes->switchTo("mini");
    EXPECT_TRUE(scenes->isOpen("mini"));
    EXPECT_TRUE(waitUntil([] { return shownWindow("Mini Player") != nullptr; }, 60s));
    EXPECT_TRUE(waitUntil([&] { return !app.window().isVisible(); }, 60s));

    scenes->switchTo("main");
    EXPECT_FALSE(scenes->isOpen("mini"));
    EXPECT_TRUE(waitUntil([&] { return app.window().isVisible(); }, 60s));
    EXPECT_TRUE(waitUntil([] { return shownWindow("Mini Player") == nullptr; }, 60s));
    scenes.reset();
}

}  // namespace
}  // namespace quillet::app
