// The now-playing centre on a private session bus (run under dbus-run-session): playerctl, a real
// MPRIS client, reads what the centre publishes and sends it commands; a second bus connection of
// this process reads the properties directly; the artwork comes from a local HTTP stub.
#include "app/QuilletUI/now_playing_center.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletKit/types/json_value.hpp"

namespace quillet::ui {
namespace {

using kit::testing::StubHttpServer;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using namespace std::chrono_literals;

// Encodes a small image of one colour, so the tests serve data that QImage can really decode.
// Different colours and formats give different bytes, which lets a test tell which picture it got.
QByteArray picture(Qt::GlobalColor colour, const char* format = "PNG") {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A track of four minutes. Title and artist are the same for each id, so tests tell tracks apart
// by id or picture.
kit::schemas::Track track(std::int64_t id, std::optional<std::string> album = "Getz/Gilberto") {
    kit::schemas::Track t;
    t.id = id;
    t.title = "Corcovado";
    t.artist = "Stan Getz & João Gilberto";
    t.album = std::move(album);
    t.durationMs = 240'000;
    return t;
}

// Comparing commands as JSON text checks the command name and its position in one go.
std::string text(const kit::ZoneCommand& command) {
    return kit::to_json_text(kit::JsonValue(command.fields()));
}

// exitCode stays at -1 when a run does not end in time, so a test that expects 0 fails.
struct Playerctl {
    int exitCode = -1;
    QString out;
};

// Runs playerctl for the app's player while the event loop keeps serving the bus.
Playerctl playerctl(const QStringList& arguments) {
    QProcess process;
    process.start("playerctl", QStringList{"--player=quillet"} + arguments);
    bool ended = false;
    QObject::connect(&process, &QProcess::finished, [&ended] { ended = true; });
    // The state is checked as well because QProcess emits no finished signal for a program that
    // could not start. A blocking wait would not do here: the player answers playerctl on this
    // same thread.
    if (!waitUntil([&] { return ended || process.state() == QProcess::NotRunning; }, 60s))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

// Gives each test its own cache folder, HTTP stub, bus peer and centre. Members are destroyed in
// reverse order, so the centre goes first, while the stub and the folder it uses still exist.
class NowPlayingCenterTest : public ::testing::Test {
  protected:
    NowPlayingCenterTest() {
        // Must be set before the centre is built, since its constructor chooses the cache folder
        // from the environment.
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        center_ = std::make_unique<NowPlayingCenter>();
        stub_.on("GET", "/artwork/a", {200, pictureA_, "image/png"});
        stub_.on("GET", "/artwork/b", {200, pictureB_, "image/jpeg"});
    }

    QUrl url(const char* path) const { return stub_.baseURL().resolved(QUrl(path)); }

    // A property of the player interface (or of `interface`) as a peer reads it.
    QVariant property(const char* name,
                      const QString& interface = QStringLiteral("org.mpris.MediaPlayer2.Player")) {
        // Reads through the standard Get call, so the value has crossed the bus as it would for a
        // desktop. A timeout or an error reply gives an invalid QVariant.
        QDBusMessage get = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.quillet",
                                                          "/org/mpris/MediaPlayer2",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << interface << QString::fromLatin1(name);
        // Asynchronous: the centre answers on this thread's event loop.
        QDBusPendingCall call = peer_.asyncCall(get);
        if (!waitUntil([&] { return call.isFinished(); })) return {};
        const QDBusMessage reply = call.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) return {};
        // Get returns its value wrapped in a D-Bus variant, which is taken off here.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // A map read over the bus arrives as an undecoded QDBusArgument, which qdbus_cast unpacks. A
    // failed read ends up as an empty map.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(property("Metadata")); }
    QString artUrl() { return metadata().value("mpris:artUrl").toString(); }

    // Tells a reused picture from one that was downloaded again.
    int requestsFor(const QByteArray& path) const {
        int count = 0;
        for (const auto& request : stub_.requests())
            count += request.path() == path;
        return count;
    }

    QTemporaryDir cache_;
    QByteArray pictureA_ = picture(Qt::darkYellow);
    QByteArray pictureB_ = picture(Qt::darkBlue, "JPEG");
    StubHttpServer stub_;
    // A separate named connection, so that reads pass through the bus daemon instead of staying
    // within the connection the centre uses.
    QDBusConnection peer_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "peer");
    std::unique_ptr<NowPlayingCenter> center_;
};

// Takes the published file URL. A file that cannot be opened gives empty bytes, which match
// neither test picture.
QByteArray fileContents(const QString& url) {
    QFile file(QUrl(url).toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(NowPlayingCenterTest, PlayerctlReadsTheTrackAndItsPicture) {
    // Paused, so the position still reads exactly 83 s however long the playerctl runs take.
    center_->update(track(42), false, 83'000, url("/artwork/a"));
    // The track is first published without a picture; the file URL follows when the download has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !artUrl().isEmpty(); }));

    const Playerctl read = playerctl(
        {"metadata", "--format",
         "{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}|{{mpris:artUrl}}"});
    ASSERT_EQ(read.exitCode, 0);
    const QStringList fields = read.out.split('|');
    ASSERT_EQ(fields.size(), 5) << read.out.toStdString();
    EXPECT_EQ(fields[0], "Corcovado");
    EXPECT_EQ(fields[1], QString::fromUtf8("Stan Getz & João Gilberto"));
    EXPECT_EQ(fields[2], "Getz/Gilberto");
    // The 240000 ms of the track, in microseconds.
    EXPECT_EQ(fields[3], "240000000");
    EXPECT_TRUE(fields[4].startsWith("file://" + cache_.path() + "/quillet/now-playing/"));
    EXPECT_EQ(fileContents(fields[4]), pictureA_);

    EXPECT_EQ(playerctl({"status"}).out, "Paused");
    EXPECT_DOUBLE_EQ(playerctl({"position"}).out.toDouble(), 83.0);

    center_->update(track(42), true, 83'000, url("/artwork/a"));
    EXPECT_EQ(playerctl({"status"}).out, "Playing");
    // Only a lower bound holds now, since the position moves on while playerctl runs.
    EXPECT_GE(playerctl({"position"}).out.toDouble(), 83.0);
    // The second update had the same track and URL, so it must not have asked the server again.
    EXPECT_EQ(requestsFor("/artwork/a"), 1);

    center_->update(std::nullopt, false, 0, std::nullopt);
    EXPECT_EQ(playerctl({"status"}).out, "Stopped");
    EXPECT_TRUE(metadata().isEmpty());
}

TEST_F(NowPlayingCenterTest, PlayerctlCommandsReachTheOwnerAsZoneCommands) {
    std::vector<std::string> received;
    center_->onCommand = [&](const kit::ZoneCommand& command) {
        received.push_back(text(command));
    };
    // Paused at one minute into a four-minute track, so that relative seeks are exact.
    center_->update(track(7), false, 60'000, std::nullopt);

    // The centre does not move its own position when it passes on a command, so each case starts
    // from 60 s. Going back 90 s would give -30 s and is sent as 0; going forward 200 s would give
    // 260 s, past the 240 s length, and becomes next. 83.4567 s is cut, not rounded, to 83456 ms.
    const struct {
        QStringList arguments;
        const char* command;  // nullptr: nothing is sent
    } cases[] = {
        {{"play-pause"}, R"({"command":"playPause"})"},
        {{"play"}, R"({"command":"play"})"},
        {{"pause"}, R"({"command":"pause"})"},
        {{"next"}, R"({"command":"next"})"},
        {{"previous"}, R"({"command":"previous"})"},
        {{"position", "42"}, R"({"command":"seek","positionMs":42000})"},
        {{"position", "83.4567"}, R"({"command":"seek","positionMs":83456})"},
        {{"position", "5+"}, R"({"command":"seek","positionMs":65000})"},
        {{"position", "10-"}, R"({"command":"seek","positionMs":50000})"},
        {{"position", "90-"}, R"({"command":"seek","positionMs":0})"},
        {{"position", "200+"}, R"({"command":"next"})"},
        {{"position", "241"}, nullptr},  // past the end of the track
        {{"stop"}, nullptr},             // not a command of the app
        {{"play"}, R"({"command":"play"})"},
    };
    // Grows with each case and is compared in full, so a repeated, missing or misplaced command
    // fails at the case where it shows. The play at the end of the table does this for the two
    // ignored calls before it.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const Playerctl run = playerctl(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments.join(' ').toStdString();
        if (c.command) expected.push_back(c.command);
        // Commands arrive in order, so one sent by an ignored call shows up in the next case.
        EXPECT_TRUE(waitUntil([&] { return received.size() >= expected.size(); }));
        EXPECT_EQ(received, expected) << c.arguments.join(' ').toStdString();
    }
}

TEST_F(NowPlayingCenterTest, ACommandBeforeTheOwnerListensIsAnsweredAndDropped) {
    center_->update(track(7), true, 0, std::nullopt);
    EXPECT_EQ(playerctl({"play"}).exitCode, 0);

    std::vector<std::string> received;
    center_->onCommand = [&](const kit::ZoneCommand& command) {
        received.push_back(text(command));
    };
    EXPECT_EQ(playerctl({"next"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    // An early play that was kept instead of dropped would stand first in this list.
    EXPECT_EQ(received, std::vector<std::string>{R"({"command":"next"})"});
}

TEST_F(NowPlayingCenterTest, TheDesktopCanRaiseTheWindow) {
    const QString root = QStringLiteral("org.mpris.MediaPlayer2");
    // True before onRaise is set, because the centre gives the service a raise function from the
    // start.
    EXPECT_EQ(property("CanRaise", root), QVariant(true));
    // Set after the centre was built, so the property must be looked up at the time it is read.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillet"));
    EXPECT_EQ(property("DesktopEntry", root), QVariant(QStringLiteral("quillet")));

    int raised = 0;
    center_->onRaise = [&] { ++raised; };
    QDBusMessage raise = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.quillet",
                                                        "/org/mpris/MediaPlayer2", root, "Raise");
    QDBusPendingCall call = peer_.asyncCall(raise);
    // The call is answered before the window is raised, so a finished call alone does not prove
    // that onRaise ran.
    ASSERT_TRUE(waitUntil([&] { return call.isFinished() && raised == 1; }));
}

TEST_F(NowPlayingCenterTest, ThePictureIsDownloadedOncePerTrack) {
    center_->update(track(1), true, 1'000, url("/artwork/a"));
    // The event loop has not run since the first update, so this one comes while that download is
    // still open and must not start another.
    center_->update(track(1), true, 2'000, url("/artwork/a"));
    ASSERT_TRUE(waitUntil([&] { return !artUrl().isEmpty(); }));
    center_->update(track(1), false, 3'000, url("/artwork/a"));
    EXPECT_EQ(requestsFor("/artwork/a"), 1);

    // Nothing plays for a while: the kept picture comes back at once with the same track.
    center_->update(std::nullopt, false, 0, std::nullopt);
    center_->update(track(1), true, 3'000, url("/artwork/a"));
    // Read without waiting for a download: the picture has to be in the map that update itself
    // published.
    EXPECT_EQ(fileContents(artUrl()), pictureA_);
    EXPECT_EQ(requestsFor("/artwork/a"), 1);

    // The next track of the same album shows the kept picture and fetches its own.
    center_->update(track(2), true, 0, url("/artwork/a"));
    EXPECT_EQ(fileContents(artUrl()), pictureA_);
    EXPECT_TRUE(waitUntil([&] { return requestsFor("/artwork/a") == 2; }));
}

TEST_F(NowPlayingCenterTest, ANewPictureReplacesTheOldOneOnlyOnceDownloaded) {
    center_->update(track(1), true, 0, url("/artwork/a"));
    ASSERT_TRUE(waitUntil([&] { return !artUrl().isEmpty(); }));
    const QString fileA = artUrl();

    // The second picture is held back by the server: until it arrives, no picture is shown.
    const qsizetype half = pictureB_.size() / 2;
    // Replaces the fixture's full reply with the first half of the picture; sendHeld delivers the
    // rest later and lets the download end.
    stub_.on("GET", "/artwork/b",
             {200, pictureB_.left(half), "image/jpeg", false, pictureB_.size()});
    center_->update(track(2), true, 0, url("/artwork/b"));
    EXPECT_EQ(metadata().value("xesam:title").toString(), "Corcovado");
    // The kept picture belongs to another URL, so it must go as soon as the new track is shown.
    EXPECT_FALSE(metadata().contains("mpris:artUrl"));
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/artwork/b") == 1; }));
    // Checked again now that the request has reached the server and the download is under way.
    EXPECT_FALSE(metadata().contains("mpris:artUrl"));

    stub_.sendHeld(pictureB_.mid(half));
    ASSERT_TRUE(waitUntil([&] { return !artUrl().isEmpty(); }));
    EXPECT_EQ(fileContents(artUrl()), pictureB_);
    // The file of the earlier picture is gone once the new one has been stored.
    EXPECT_FALSE(QFile::exists(QUrl(fileA).toLocalFile()));
}

TEST_F(NowPlayingCenterTest, AnOvertakenDownloadIsDropped) {
    const qsizetype half = pictureA_.size() / 2;
    stub_.on("GET", "/artwork/a",
             {200, pictureA_.left(half), "image/png", false, pictureA_.size()});
    center_->update(track(1), true, 0, url("/artwork/a"));
    // Waits until the first download has really begun, so that the second one overtakes it.
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/artwork/a") == 1; }));
    center_->update(track(2), true, 0, url("/artwork/b"));
    ASSERT_TRUE(waitUntil([&] { return !artUrl().isEmpty(); }));
    const QString fileB = artUrl();

    // Completes a picture that is valid in itself; it is turned away only because its URL is no
    // longer the one requested last. Running into the 2 s limit below is the expected result.
    stub_.sendHeld(pictureA_.mid(half));
    // The late picture must never replace the current one.
    EXPECT_FALSE(waitUntil([&] { return artUrl() != fileB; }, 2s));
    // The late picture is dropped before it is stored, so the folder holds the current file alone.
    EXPECT_EQ(QDir(cache_.path() + "/quillet/now-playing").entryList(QDir::Files).size(), 1);
}

TEST_F(NowPlayingCenterTest, NoPictureWithoutAUrlOrWithABadOne) {
    center_->update(track(1, std::nullopt), true, 0, std::nullopt);
    EXPECT_EQ(metadata().value("xesam:title").toString(), "Corcovado");
    EXPECT_FALSE(metadata().contains("xesam:album"));
    EXPECT_TRUE(stub_.requests().empty());

    // The content type claims a picture but the bytes do not decode, so this covers the QImage
    // check, while the 404 below covers the network error.
    stub_.on("GET", "/artwork/text", {200, "not a picture", "image/png"});
    stub_.on("GET", "/artwork/missing", {404, "", "text/plain"});
    center_->update(track(2), true, 0, url("/artwork/text"));
    center_->update(track(3), true, 0, url("/artwork/missing"));
    // Both requests must have been made first, or the missing picture would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return stub_.requests().size() == 2; }));
    // Absence can only be shown by waiting, so the limit is short and reaching it is a pass.
    EXPECT_FALSE(waitUntil([&] { return metadata().contains("mpris:artUrl"); }, 1s));
}

}  // namespace
}  // namespace quillet::ui

int main(int argc, char** argv) {
    // The platform is chosen when QGuiApplication is constructed, so this has to come first;
    // offscreen lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Runs while app is alive, since the tests depend on its event loop for bus calls, downloads
    // and queued commands.
    return RUN_ALL_TESTS();
}
