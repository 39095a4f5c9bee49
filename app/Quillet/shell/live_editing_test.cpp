// The whole app in this process with the real server of this build on the demo library: a
// track's tags edited through the tag editor sheet, then the edit undone; an album completed from
// the (faked) MusicBrainz through the album information sheet.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>

#include "app/Quillet/editors/album_info_sheet_model.hpp"
#include "app/Quillet/editors/tag_edit_undo.hpp"
#include "app/Quillet/editors/tag_editor_sheet_model.hpp"
#include "app/Quillet/player/mini_player_model.hpp"
#include "app/Quillet/shell/app_scenes.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "server/enrichment/enrichment_fixture.hpp"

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

// The first album of the server's list with its tracks; none when the server does not answer
// within a minute, an empty one when it fails.
std::optional<kit::schemas::AlbumDetail> firstAlbum(testing::LiveApp& app) {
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
    waitUntil([&] { return album.has_value(); }, 60s);
    return album;
}

// The file of `track`, whose folder is relative to the library's folder.
QString pathOf(const testing::LiveApp& app, const kit::schemas::Track& track) {
    return QDir(app.musicFolder())
        .filePath(QString::fromStdString(track.folder) + "/" +
                  QString::fromStdString(track.fileName));
}

// The title of one track changed in the sheet that the main window shows for the app's tag
// target: reviewed first (the sheet lists the result), then written into the file. Undoing the
// edit restores the file byte for byte.
TEST(LiveEditing, TitleWrittenThenUndone) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());

    const std::optional<kit::schemas::AlbumDetail> album = firstAlbum(app);
    ASSERT_TRUE(album.has_value());
    ASSERT_FALSE(album->tracks.empty());
    const kit::schemas::Track track = album->tracks.front();

    const QString path = pathOf(app, track);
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

// An album matched against MusicBrainz in the sheet that the main window shows for the app's
// album info target, with the server's web services faked on 127.0.0.1: the fake's release
// among the candidates, chosen, previewed without writing, then written into the album's files.
// The fake release has two tracks, so the album's third track stays as it was. With
// QUILLET_SCREENSHOT_DIR set, the window showing the candidates is saved there as a PNG.
TEST(LiveEditing, AlbumMatchedAgainstMusicBrainz) {
    enrichment::testing::FakeWebServices web;
    testing::LiveApp app(testing::webServicesAt(web.urls()));
    ASSERT_TRUE(app.start());
    app.main().select(SidebarItem::albums());
    EXPECT_TRUE(app.settle());

    const std::optional<kit::schemas::AlbumDetail> album = firstAlbum(app);
    ASSERT_TRUE(album.has_value());
    ASSERT_EQ(album->tracks.size(), 3u);
    QStringList paths;
    for (const auto& track : album->tracks)
        paths << pathOf(app, track);
    const QString lastBefore = exportedTags(paths[2]);
    ASSERT_FALSE(lastBefore.isEmpty());

    app.model().setAlbumInfoTarget(AlbumInfoTarget{album->album.id,
                                                   QString::fromStdString(album->album.title),
                                                   album->album.artwork.has_value()});
    auto* sheet = qobject_cast<AlbumInfoSheetModel*>(app.main().albumInfoSheet());
    ASSERT_NE(sheet, nullptr);
    // The sheet starts the match itself once it is on screen.
    ASSERT_TRUE(waitUntil([&] { return sheet->phase() != "searching"; }, 60s));
    ASSERT_EQ(sheet->phase(), "choosing") << sheet->failure().toStdString();
    const QString release = "11111111-1111-1111-1111-111111111111";
    ui::RowListModel& candidates = *sheet->candidates();
    ASSERT_EQ(candidates.rowCount(), 2);
    EXPECT_EQ(candidates.value(0, "candidateId").toString(), release);
    EXPECT_EQ(candidates.value(0, "title").toString(), "First Light");
    EXPECT_EQ(candidates.value(0, "artist").toString(), "Alpha");
    ASSERT_TRUE(waitUntil(
        [&] {
            return app.visibleItems("candidateDetails").size() ==
                   std::size_t(candidates.rowCount());
        },
        60s));

    const QString folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(app.settle());
        const QString file = folder + "/window-album-info.png";
        EXPECT_TRUE(app.window().grabWindow().save(file, "PNG")) << file.toStdString();
    }

    // Chosen by a click on its row in the list, after a click on the other candidate's row.
    const auto rows = app.visibleItems("candidateDetails");
    app.click(*rows[1]);
    ASSERT_TRUE(waitUntil([&] { return sheet->selectedIndex() == 1; }, 60s));
    app.click(*rows[0]);
    ASSERT_TRUE(waitUntil([&] { return sheet->selected() == release; }, 60s));
    ASSERT_TRUE(sheet->canReview());

    sheet->preview();
    ASSERT_TRUE(waitUntil([&] { return sheet->phase() != "previewing"; }, 60s));
    ASSERT_EQ(sheet->phase(), "reviewing") << sheet->failure().toStdString();
    EXPECT_FALSE(sheet->results()->written());
    EXPECT_TRUE(waitUntil([&] { return app.visibleItems("albumResults").size() == 1u; }, 60s));
    for (const QString& path : paths)
        EXPECT_FALSE(exportedTags(path).contains("First Light")) << path.toStdString();

    ASSERT_TRUE(sheet->canWrite());
    sheet->write();
    ASSERT_TRUE(waitUntil([&] { return sheet->phase() != "writing"; }, 60s));
    ASSERT_EQ(sheet->phase(), "done") << sheet->failure().toStdString();
    EXPECT_TRUE(sheet->results()->written());
    for (const QString& path : paths.first(2)) {
        const QStringList tags = exportedTags(path).split('\n');
        EXPECT_TRUE(tags.contains("ALBUM=First Light")) << tags.join('\n').toStdString();
        EXPECT_TRUE(tags.contains("ALBUMARTIST=Alpha")) << tags.join('\n').toStdString();
    }
    EXPECT_EQ(exportedTags(paths[2]), lastBefore);
    EXPECT_FALSE(web.requests("/mb/release").empty());

    sheet->close();
    EXPECT_TRUE(waitUntil([&] { return app.main().albumInfoSheet() == nullptr; }, 60s));
}

}  // namespace
}  // namespace quillet::app
