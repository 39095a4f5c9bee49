/*
 * Builds the footer model straight from a `State` and a callback, so no app model, network or QML
 * is involved. One test walks a table of states and compares the status text and colour of a fresh
 * model each time. The other replaces the state through `show`, reads the menu rows back, and
 * records in a vector what `choose` hands to the callback.
 */
#include "app/Quillet/shell/source_footer_model.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "app/QuilletUI/theme.hpp"

namespace quillet::app {
namespace {

using Connection = SourceFooterModel::Connection;

// Each entry of `sourcesOnline` becomes one music folder, online or not. The default is a single
// online folder, and `{}` gives a library without folders, which the model must not take for an
// offline one.
kit::schemas::ServerInfo info(std::int64_t tracks, std::int64_t albums, bool scanning,
                              std::vector<bool> sourcesOnline = {true}) {
    kit::schemas::ServerInfo out;
    out.trackCount = tracks;
    out.albumCount = albums;
    out.scanning = scanning;
    for (bool online : sourcesOnline) {
        kit::schemas::Source source;
        source.online = online;
        out.sources.push_back(source);
    }
    return out;
}

// Only the name and address are filled in; the two optional fields stay empty, as these tests
// compare nothing but names and addresses.
kit::DiscoveredServer discovered(const QString& name, const QString& url) {
    return {name, QUrl(url), std::nullopt, std::nullopt};
}

// The cases fix an order of precedence: the connection comes first, then an offline folder, then
// the counts. So an offline folder goes unmentioned while connecting, and once connected a single
// offline folder among two hides both the counts and "scanning".
TEST(SourceFooterModelTest, StatusTextAndColourFollowTheConnectionAndTheLibrary) {
    const struct {
        const char* name;
        Connection connection;
        std::optional<kit::schemas::ServerInfo> info;
        QString text;
        QColor colour;
    } cases[] = {
        {"connecting", Connection::connecting, info(1, 1, false), "Connecting…",
         ui::Theme::secondaryLabel()},
        {"failed", Connection::failed, info(1, 1, false), "Not connected",
         SourceFooterModel::failureColor()},
        {"connected without info", Connection::connected, std::nullopt, "Connected",
         ui::Theme::gold()},
        {"counts without digit grouping", Connection::connected, info(123456, 7890, false),
         "123456 tracks · 7890 albums", ui::Theme::gold()},
        {"scanning", Connection::connected, info(0, 0, true), "0 tracks · 0 albums · scanning",
         ui::Theme::gold()},
        {"no music folders", Connection::connected, info(5, 1, false, {}), "5 tracks · 1 albums",
         ui::Theme::gold()},
        {"one folder offline while scanning", Connection::connected,
         info(5, 1, true, {true, false}), "Music folder offline", ui::Theme::warn()},
        {"offline folder while connecting", Connection::connecting, info(5, 1, false, {false}),
         "Connecting…", ui::Theme::secondaryLabel()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty callback is enough here, since no case chooses a menu row.
        SourceFooterModel footer({LibrarySource::local(), c.connection, c.info, {}}, {});
        EXPECT_EQ(footer.statusText(), c.text);
        EXPECT_EQ(footer.statusColor(), c.colour);
    }
}

TEST(SourceFooterModelTest, TheMenuListsThisComputerAndTheDiscoveredServersAndSwitches) {
    std::vector<LibrarySource> switched;
    const auto studio = LibrarySource::remote("Studio", QUrl("http://10.0.0.2:8840"));
    SourceFooterModel footer({LibrarySource::local(), Connection::connected, std::nullopt, {}},
                             [&](const LibrarySource& source) { switched.push_back(source); });
    EXPECT_EQ(footer.sourceName(), "This Computer");
    EXPECT_EQ(footer.sourceIcon(), "laptopcomputer");
    // Nothing discovered: only this computer (the view adds the separator and the settings).
    ASSERT_EQ(footer.menuRows()->count(), 1);
    EXPECT_EQ(footer.menuRows()->value(0, "title"), "This Computer");
    EXPECT_EQ(footer.menuRows()->value(0, "icon"), "checkmark");
    EXPECT_EQ(footer.menuRows()->value(0, "current"), true);

    // Made after the constructor has run, so the spy counts only what `show` emits: one signal,
    // although source, connection and servers all change.
    QSignalSpy changed(&footer, &SourceFooterModel::changed);
    // The current source is Studio at its address; a server of the same name elsewhere is
    // another source.
    footer.show(
        {studio,
         Connection::connecting,
         std::nullopt,
         {discovered("Den", "http://10.0.0.9:8840"), discovered("Studio", "http://10.0.0.3:8840"),
          discovered("Studio", "http://10.0.0.2:8840")}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(footer.sourceName(), "Studio");
    EXPECT_EQ(footer.sourceIcon(), "server.rack");
    const ui::RowListModel& menu = *footer.menuRows();
    ASSERT_EQ(menu.count(), 4);
    const std::pair<QString, QString> rows[] = {{"This Computer", "laptopcomputer"},
                                                {"Den", "server.rack"},
                                                {"Studio", "server.rack"},
                                                {"Studio", "checkmark"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(menu.value(i, "title"), rows[i].first) << i;
        EXPECT_EQ(menu.value(i, "icon"), rows[i].second) << i;
        EXPECT_EQ(menu.value(i, "current"), rows[i].second == "checkmark") << i;
    }

    // Row 3 is the source already in use and is still passed on, as the footer does not filter it.
    // Rows 4 and -1 lie just outside the four rows and must not reach the callback, so five calls
    // leave three sources.
    for (int row : {0, 1, 3, 4, -1})
        footer.choose(row);
    EXPECT_EQ(switched, (std::vector<LibrarySource>{
                            LibrarySource::local(),
                            LibrarySource::remote("Den", QUrl("http://10.0.0.9:8840")), studio}));

    QSignalSpy settings(&footer, &SourceFooterModel::librarySettingsRequested);
    footer.openLibrarySettings();
    EXPECT_EQ(settings.count(), 1);
    // Asking for the settings window must not switch the source, so the count stays at three.
    EXPECT_EQ(switched.size(), 3u);
}

}  // namespace
}  // namespace quillet::app
