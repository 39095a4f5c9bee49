// The Library tab on an app model: the source picker, the typed address, the music folder, remote
// access with this computer's address line, the scan status and the rescans; and the choice of
// that address from the interface list.
#include "app/Quillet/settings/library_settings_model.hpp"

#include <gtest/gtest.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/Quillet/settings/local_address.hpp"
#include "app/Quillet/settings/settings_app_fixture.hpp"

namespace quillet::app {
namespace {

using kit::testing::waitUntil;

// Registered during static initialisation, so it is set up before the first test runs. GoogleTest
// takes ownership of the object, and the pointer exists only to give the call a place at namespace
// scope.
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new playback::testing::QtApplication);

// The cases pin down an uneven rule: among wired interfaces the first address wins, among wireless
// ones the last, and a wired address beats a wireless one wherever it stands in the list.
TEST(LocalAddressTest, PicksTheFirstWiredAddressElseTheLastWirelessOne) {
    // An IPv4 entry; a null host stands for an address that could not be converted to text.
    auto v4 = [](std::string interface, std::optional<std::string> host) {
        return InterfaceAddress{std::move(interface), true, std::move(host)};
    };
    auto v6 = [](std::string interface) {
        return InterfaceAddress{std::move(interface), false, std::nullopt};
    };
    const struct {
        const char* what;
        std::vector<InterfaceAddress> list;
        std::optional<std::string> address;
    } cases[] = {
        {"empty list", {}, std::nullopt},
        {"loopback only", {v4("lo", "127.0.0.1")}, std::nullopt},
        {"wireless before wired: the wired one wins",
         {v4("wlp2s0", "192.168.1.7"), v4("enp3s0", "192.168.1.5")},
         "192.168.1.5"},
        {"the first wired address", {v4("eth0", "10.0.0.2"), v4("eno1", "10.0.0.3")}, "10.0.0.2"},
        {"the last wireless address",
         {v4("wlan0", "10.1.0.1"), v4("lo", "127.0.0.1"), v4("wlp2s0", "10.1.0.2")},
         "10.1.0.2"},
        {"IPv6 and other interfaces are ignored",
         {v6("enp3s0"), v4("docker0", "172.17.0.1"), v4("virbr0", "192.168.122.1"),
          v4("wlp2s0", "192.168.1.7")},
         "192.168.1.7"},
        {"a failed conversion is skipped",
         {v4("enp3s0", std::nullopt), v4("enp3s0", "192.168.1.5")},
         "192.168.1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickLocalAddress(c.list), c.address) << c.what;
}

// Reads the real interface list, so the machine running the tests needs a loopback interface with
// the address 127.0.0.1.
TEST(LocalAddressTest, TheSystemListHoldsTheLoopbackAddress) {
    const auto list = interfaceAddresses();
    const bool loopback = std::ranges::any_of(list, [](const InterfaceAddress& entry) {
        return entry.ipv4 && entry.host == "127.0.0.1";
    });
    EXPECT_TRUE(loopback);
}

class LibrarySettingsTest : public ::testing::Test {
  protected:
    // Counts POST requests whose target matches exactly, query included, so a full rescan and a
    // quick one are told apart. Each comparison adds 0 or 1.
    int requestsTo(const QByteArray& target) const {
        int count = 0;
        for (const auto& request : app_.http.requests())
            count += request.method == "POST" && request.target == target;
        return count;
    }

    // Declared first because `library_` refers to its model and must be destroyed before it.
    testing::SettingsApp app_;
    std::optional<std::string> address_ = "192.168.1.5";
    int addressReads_ = 0;
    // The reader returns whatever `address_` holds at that moment and counts its calls, so tests
    // can change the address midway and check when it is looked up.
    LibrarySettingsModel library_{app_.model(), [this] {
                                      ++addressReads_;
                                      return address_;
                                  }};
};

TEST_F(LibrarySettingsTest, WithNothingFoundOnlyThisComputerIsOffered) {
    EXPECT_EQ(library_.sourceLabels(), QStringList({"This Computer"}));
    EXPECT_EQ(library_.sourceIndex(), 0);
    EXPECT_EQ(library_.discoveryStatus(), "No servers found on the network yet.");
    // Being empty, the status differs from "0 tracks", which would claim an empty library before
    // the server has answered.
    EXPECT_EQ(library_.scanStatus(), "");  // no server information yet
    ASSERT_TRUE(app_.connect());
    EXPECT_EQ(library_.scanStatus(), "12 tracks");
}

TEST_F(LibrarySettingsTest, FoundServersAreOfferedAndPickingOneSwitchesTheSource) {
    ASSERT_TRUE(app_.connect());
    int notes = 0;
    QObject::connect(&library_, &LibrarySettingsModel::sourcesChanged, [&] { ++notes; });
    ASSERT_TRUE(app_.discover({{.name = "Den", .url = QUrl("http://192.168.1.20:8840")},
                               {.name = "Loft", .url = QUrl("http://192.168.1.21:8840")}}));
    EXPECT_GE(notes, 1);
    EXPECT_EQ(library_.sourceLabels(),
              QStringList({"This Computer", "Den (network)", "Loft (network)"}));
    EXPECT_EQ(library_.discoveryStatus(), "Found 2 server(s) with Bonjour.");

    // Index 2 is the second server found, as this computer takes index 0.
    library_.setSourceIndex(2);
    // The name is the bare "Loft": the network suffix belongs to the label and must not reach the
    // stored source.
    const auto loft = LibrarySource::remote("Loft", QUrl("http://192.168.1.21:8840"));
    EXPECT_EQ(app_.model().source(), loft);
    EXPECT_EQ(app_.settings->librarySource(), loft);
    EXPECT_EQ(library_.sourceIndex(), 2);
    EXPECT_EQ(library_.sourceLabels().size(), 3);  // no extra entry for a found server

    library_.setSourceIndex(0);
    EXPECT_TRUE(app_.model().source().isLocal());
}

TEST_F(LibrarySettingsTest, ATypedAddressConnectsAndShowsAsItsOwnEntry) {
    // Nothing, only blanks, and a scheme without a host: none is an address, and calling connect
    // regardless keeps the local source.
    for (const char* text : {"", "   ", "http://"}) {
        library_.setManualURL(text);
        EXPECT_FALSE(library_.connectEnabled()) << text;
        library_.connectToAddress();
        EXPECT_TRUE(app_.model().source().isLocal());
    }
    // The blanks are trimmed and the http scheme and port 8840 filled in for the connection, while
    // the text field keeps exactly what was typed.
    library_.setManualURL(" 192.168.1.50 ");
    EXPECT_TRUE(library_.connectEnabled());
    library_.connectToAddress();
    EXPECT_EQ(app_.model().source(),
              LibrarySource::remote("192.168.1.50", QUrl("http://192.168.1.50:8840")));
    EXPECT_EQ(library_.manualURL(), " 192.168.1.50 ");
    EXPECT_EQ(library_.sourceLabels(), QStringList({"This Computer", "192.168.1.50"}));
    EXPECT_EQ(library_.sourceIndex(), 1);

    // A given scheme and port are kept, the host is put in lower case and the path is dropped.
    library_.setManualURL("https://Music.Example.org:9000/some/path");
    library_.connectToAddress();
    EXPECT_EQ(app_.model().source(),
              LibrarySource::remote("music.example.org", QUrl("https://music.example.org:9000")));
}

TEST_F(LibrarySettingsTest, AFoundServerWithTheTypedAddressTakesTheExtraEntrysPlace) {
    app_.model().start();
    library_.setManualURL("192.168.1.20");
    library_.connectToAddress();
    ASSERT_TRUE(app_.discover({{.name = "Den", .url = QUrl("http://192.168.1.20:8840")}}));
    // Only the addresses are compared: the found server's entry replaces the typed one, and as
    // the names differ neither is selected.
    EXPECT_EQ(library_.sourceLabels(), QStringList({"This Computer", "Den (network)"}));
    EXPECT_EQ(library_.sourceIndex(), -1);
}

TEST_F(LibrarySettingsTest, ChoosingTheMusicFolderRestartsThisComputersServerEvenWhenUnchanged) {
    ASSERT_TRUE(app_.connect());
    // Connecting has already launched the server, so the launches are counted from here.
    const auto launches = app_.launcher->requests.size();
    library_.chooseFolder(QUrl::fromLocalFile("/srv/music"));
    EXPECT_EQ(library_.musicFolder(), "/srv/music");
    EXPECT_EQ(library_.musicFolderUrl(), QUrl("file:///srv/music"));
    EXPECT_EQ(app_.settings->localMusicFolder({}), "/srv/music");
    ASSERT_EQ(app_.launcher->requests.size(), launches + 1);
    // The folder reaches the server through its environment, which is read at launch; this is why
    // a new choice needs a restart.
    EXPECT_EQ(app_.launcher->requests.back().environment.value("QUILLET_MUSIC_DIR"), "/srv/music");

    // The same folder again still causes a launch, bringing the total to two more than at the
    // start.
    library_.chooseFolder(QUrl::fromLocalFile("/srv/music"));
    EXPECT_EQ(app_.launcher->requests.size(), launches + 2);

    // An empty URL is not a local file, so a cancelled chooser takes the same early return as the
    // web address below it.
    library_.chooseFolder(QUrl());  // cancelled
    library_.chooseFolder(QUrl("http://example.org/music"));
    EXPECT_EQ(app_.launcher->requests.size(), launches + 2);
    EXPECT_EQ(library_.musicFolder(), "/srv/music");
}

TEST_F(LibrarySettingsTest, AFolderWhosePathHoldsAColonIsRefusedWithAMessage) {
    ASSERT_TRUE(app_.connect());
    library_.chooseFolder(QUrl::fromLocalFile("/srv/music"));
    // Taken after the first folder was accepted, so an unchanged count shows that the refusal
    // restarts nothing.
    const auto launches = app_.launcher->requests.size();

    library_.chooseFolder(QUrl::fromLocalFile("/srv/Live: 1999"));
    EXPECT_EQ(app_.launcher->requests.size(), launches);
    EXPECT_EQ(library_.musicFolder(), "/srv/music");
    EXPECT_EQ(app_.settings->localMusicFolder({}), "/srv/music");
    EXPECT_EQ(library_.folderProblem(),
              "Quillet cannot use a folder whose path holds \":\". Rename the folder or choose "
              "another one.");

    // An accepted folder also clears the earlier message.
    library_.chooseFolder(QUrl::fromLocalFile("/srv/live"));
    EXPECT_EQ(library_.musicFolder(), "/srv/live");
    EXPECT_EQ(library_.folderProblem(), "");
}

TEST_F(LibrarySettingsTest, RemoteAccessShowsThisComputersAddressWithThePort) {
    ASSERT_TRUE(app_.connect());
    EXPECT_EQ(library_.addressLine(), "");
    // The reader was not called at all: with remote access off, the line is empty before any
    // address is looked up.
    EXPECT_EQ(addressReads_, 0);
    const auto launches = app_.launcher->requests.size();

    library_.setAllowRemote(true);
    EXPECT_TRUE(app_.model().allowRemote());
    EXPECT_TRUE(app_.settings->allowRemote());
    ASSERT_EQ(app_.launcher->requests.size(), launches + 1);
    EXPECT_EQ(app_.launcher->requests.back().environment.value("QUILLET_BIND"), "0.0.0.0");
    EXPECT_EQ(library_.addressLine(),
              "This computer's address: http://192.168.1.5:8840 (type it "
              "on the other device if it is not found)");
    // The address disappears while access stays allowed; the next call reads it again and gives an
    // empty line instead of a stale address.
    address_.reset();
    EXPECT_EQ(library_.addressLine(), "");

    library_.setAllowRemote(false);
    // The address is back, so the line below is empty only because access is off.
    address_ = "192.168.1.5";
    EXPECT_EQ(library_.addressLine(), "");
}

TEST_F(LibrarySettingsTest, ScanStatusFollowsTheServerAndRescansAreSentToIt) {
    // Set before connecting, so the first information the app model receives already has the scan
    // running.
    app_.info(3021, true);
    ASSERT_TRUE(app_.connect());
    EXPECT_EQ(library_.scanStatus(), "3021 tracks · scanning…");

    // Both rescans are answered with an error, to show that a failure leaves the status text
    // alone.
    app_.http.on("POST", "/api/library/rescan", {.status = 500, .body = "{}"});
    library_.rescan(false);
    library_.rescan(true);
    // The requests are sent asynchronously, so the test waits until each kind has arrived exactly
    // once.
    ASSERT_TRUE(waitUntil([&] {
        return requestsTo("/api/library/rescan?full=false") == 1 &&
               requestsTo("/api/library/rescan?full=true") == 1;
    }));
    // A failed rescan changes nothing.
    EXPECT_EQ(library_.scanStatus(), "3021 tracks · scanning…");

    int notes = 0;
    QObject::connect(&library_, &LibrarySettingsModel::infoChanged, [&] { ++notes; });
    // Changes only what the test server will answer; the model sees it after the refresh below has
    // fetched it.
    app_.info(3025, false);
    app_.model().refreshLibrary();
    // The scanning suffix goes once the new information is in, and the signal must have been
    // forwarded by then for views to follow.
    ASSERT_TRUE(waitUntil([&] { return library_.scanStatus() == "3025 tracks"; }));
    EXPECT_GE(notes, 1);
}

}  // namespace
}  // namespace quillet::app
