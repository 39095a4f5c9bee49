/*
 * Drives the browser through a fake DNS-SD backend and timers advanced by hand, so that the tests
 * choose the order of reports and the passing of time. A report takes effect only once the event
 * loop has run, which is why settle() follows each one before the outcome is checked. The fixture
 * records the lists and problems reported, so tests can count callbacks as well as read the final
 * list. The last test uses the Avahi backend with a bus address that leads nowhere.
 */
#include "app/QuilletKit/link/server_browser.hpp"

#include <gtest/gtest.h>

#include "app/QuilletKit/link/fake_dnssd_fixture.hpp"
#include "app/QuilletKit/link/manual_timers_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::kit {
namespace {

using namespace std::chrono_literals;
using testing::FakeDnsSd;
using testing::ManualTimers;
using testing::waitUntil;

// Lets the browser's queued tasks run.
void settle() {
    // The condition is never true, so the wait can end only at its limit of 30 ms.
    waitUntil([] { return false; }, 30ms);
}

std::vector<std::string> names(const std::vector<DiscoveredServer>& servers) {
    std::vector<std::string> out;
    for (const auto& server : servers)
        out.push_back(server.name.toStdString());
    return out;
}

class ServerBrowserTest : public ::testing::Test {
  protected:
    ServerBrowserTest() {
        browser.onChange = [this](const std::vector<DiscoveredServer>& list) {
            // Stores a copy of the list, so that earlier reports stay as they were when the
            // browser changes its own.
            changes.push_back(list);
        };
        browser.onIssue = [this](const QString& text) { issues.push_back(text.toStdString()); };
    }

    // Answers the resolution of a name with port 8840, mode "nas" and an id made from the name,
    // then lets the browser handle it.
    void found(const std::string& name, const std::string& host = "192.168.1.20") {
        dnssd->ready(name, {host, 8840, "nas", "id-" + name});
        settle();
    }

    std::shared_ptr<FakeDnsSd> dnssd = std::make_shared<FakeDnsSd>();
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    // Declared after the fake and the timers because it is built from them.
    ServerBrowser browser{dnssd, timers};
    std::vector<std::vector<DiscoveredServer>> changes;
    std::vector<std::string> issues;
};

TEST_F(ServerBrowserTest, OneServerPerNameSortedByName) {
    browser.start();
    EXPECT_EQ(dnssd->browsedType(), "_quillet._tcp");
    // The second "beta" finds the entry that the first one made in resolving_, so four results
    // lead to three requests. "Alpha" and "alpha" are different names.
    dnssd->results({FakeDnsSd::result("beta", 2), FakeDnsSd::result("beta", 3),
                    FakeDnsSd::result("Alpha"), FakeDnsSd::result("alpha")});
    settle();
    EXPECT_EQ(dnssd->resolveRequests(), (std::vector<std::string>{"beta", "Alpha", "alpha"}));
    // The answers come in an order that is not the sorted one, so the check below shows that the
    // browser sorts.
    found("beta");
    found("alpha");
    found("Alpha");
    EXPECT_EQ(names(browser.servers()), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    const DiscoveredServer& beta = browser.servers()[2];
    EXPECT_EQ(beta.url.toString(), "http://192.168.1.20:8840");
    EXPECT_EQ(beta.mode, QString("nas"));
    EXPECT_EQ(beta.serverId, QString("id-beta"));
    EXPECT_EQ(changes.back(), browser.servers());

    // Seen again: neither resolved again nor listed twice.
    dnssd->results(
        {FakeDnsSd::result("beta", 3), FakeDnsSd::result("Alpha"), FakeDnsSd::result("alpha")});
    settle();
    EXPECT_EQ(dnssd->resolveRequests().size(), 3u);
    EXPECT_EQ(browser.servers().size(), 3u);
}

TEST_F(ServerBrowserTest, ResultsChangesRemoveGoneServersAndAlwaysReport) {
    browser.start();
    dnssd->results({FakeDnsSd::result("a"), FakeDnsSd::result("b"), FakeDnsSd::result("c")});
    settle();
    found("a");
    found("b");
    found("c");
    // Four reports so far: one for the browse results, with an empty list, and one for each of the
    // three servers added.
    const size_t before = changes.size();
    dnssd->results({FakeDnsSd::result("a"), FakeDnsSd::result("b"), FakeDnsSd::result("c")});
    settle();
    ASSERT_EQ(changes.size(), before + 1);  // nothing removed, still reported
    // "b" is missing and the rest are reversed. The list keeps its own order, since an update
    // erases from it without rearranging.
    dnssd->results({FakeDnsSd::result("c"), FakeDnsSd::result("a")});
    settle();
    EXPECT_EQ(names(browser.servers()), (std::vector<std::string>{"a", "c"}));
}

TEST_F(ServerBrowserTest, ResolutionAfterTheServiceLeftStillAddsUntilTheNextChange) {
    browser.start();
    dnssd->results({FakeDnsSd::result("gone")});
    settle();
    // Nothing is listed yet, so this removes nothing, and the running resolution is not cancelled.
    dnssd->results({});
    settle();
    found("gone");
    EXPECT_EQ(names(browser.servers()), std::vector<std::string>{"gone"});
    // Now "gone" is in the list but not in the results, so the update drops it.
    dnssd->results({});
    settle();
    EXPECT_TRUE(browser.servers().empty());
}

TEST_F(ServerBrowserTest, MissingTxtKeysAreAbsent) {
    browser.start();
    dnssd->results({FakeDnsSd::result("plain")});
    settle();
    // Keys that are absent stay without a value instead of turning into empty texts.
    dnssd->ready("plain", {"10.0.0.2", 9000, std::nullopt, std::nullopt});
    settle();
    ASSERT_EQ(browser.servers().size(), 1u);
    EXPECT_EQ(browser.servers()[0].url.toString(), "http://10.0.0.2:9000");
    EXPECT_FALSE(browser.servers()[0].mode.has_value());
    EXPECT_FALSE(browser.servers()[0].serverId.has_value());
}

TEST_F(ServerBrowserTest, FailedResolutionIsReportedAndRetriedAtTheNextChange) {
    browser.start();
    dnssd->results({FakeDnsSd::result("nas")});
    settle();
    dnssd->failResolve("nas", "Timeout reached");
    settle();
    EXPECT_EQ(issues, std::vector<std::string>{"cannot reach nas: Timeout reached"});
    EXPECT_TRUE(browser.servers().empty());
    // The same result as before is enough: after the failure the name is neither listed nor being
    // resolved, so it is asked for a second time.
    dnssd->results({FakeDnsSd::result("nas")});
    settle();
    EXPECT_EQ(dnssd->resolveRequests().size(), 2u);
}

// A resolution cancelled by stop() whose answer was already on its way changes nothing.
TEST_F(ServerBrowserTest, AnswerOfACancelledResolutionIsIgnored) {
    browser.start();
    dnssd->results({FakeDnsSd::result("late")});
    settle();
    dnssd->ready("late", {"10.0.0.3", 8840, "nas", "x"});  // queued, not yet handled
    // Stopping before the event loop runs leaves the answer in the queue. When it is handled, its
    // entry in resolving_ is gone.
    browser.stop();
    settle();
    EXPECT_TRUE(browser.servers().empty());
    EXPECT_EQ(dnssd->runningResolves(), 0);

    // A fresh browse resolves the name anew; only that resolution counts.
    browser.start();
    dnssd->results({FakeDnsSd::result("late")});
    settle();
    // The different host shows which resolution the listed address came from.
    found("late", "10.0.0.4");
    ASSERT_EQ(browser.servers().size(), 1u);
    EXPECT_EQ(browser.servers()[0].url.toString(), "http://10.0.0.4:8840");
}

TEST_F(ServerBrowserTest, StartTwiceBrowsesOnceAndStopKeepsTheList) {
    browser.start();
    browser.start();
    EXPECT_EQ(dnssd->browsesStarted(), 1);
    dnssd->results({FakeDnsSd::result("kept")});
    settle();
    found("kept");
    // Taken before stop(), to show that stopping adds no report.
    const size_t reported = changes.size();
    browser.stop();
    EXPECT_FALSE(dnssd->browsing());
    EXPECT_EQ(changes.size(), reported);
    browser.start();
    EXPECT_EQ(dnssd->browsesStarted(), 2);
    // The new browse has delivered no results yet, so this is still the list from before the stop.
    EXPECT_EQ(names(browser.servers()), std::vector<std::string>{"kept"});
}

TEST_F(ServerBrowserTest, FailedBrowseIsReportedAndRestartedTwoSecondsLater) {
    browser.start();
    dnssd->results({FakeDnsSd::result("kept")});
    settle();
    found("kept");
    // The failure ends the browse but leaves the list, so "kept" stays visible during the pause
    // before the restart.
    dnssd->failBrowse("Daemon connection failed");
    settle();
    EXPECT_EQ(issues, std::vector<std::string>{"Bonjour browse failed: Daemon connection failed"});
    EXPECT_FALSE(browser.browsing());
    EXPECT_EQ(names(browser.servers()), std::vector<std::string>{"kept"});
    // Both sides of the 2000 ms delay: after 1999 ms there is still one browse, and the last
    // millisecond starts the second.
    timers->advance(1999ms);
    EXPECT_EQ(dnssd->browsesStarted(), 1);
    timers->advance(1ms);
    EXPECT_EQ(dnssd->browsesStarted(), 2);
    EXPECT_TRUE(browser.browsing());

    // Waiting is passed on as an issue only; unlike a failure it neither ends the browse nor sets
    // the timer.
    dnssd->waitBrowse("no network");
    settle();
    EXPECT_EQ(issues.back(), "Bonjour browse waiting: no network");
    EXPECT_TRUE(browser.browsing());
}

TEST(ServerURL, ScopedAndBracketedAddresses) {
    EXPECT_EQ(serverURL("fe80::1%en0", 8840)->toString(), "http://[fe80::1]:8840");
    EXPECT_EQ(serverURL("192.168.1.20", 8840)->toString(), "http://192.168.1.20:8840");
    EXPECT_FALSE(serverURL("", 8840).has_value());
}

// The real backend, without an Avahi daemon to talk to: the browse fails with Avahi's own text
// and is retried, and nothing crashes or blocks.
TEST(AvahiServerBrowser, ReportsAMissingDaemonCleanly) {
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Set before the browser is built and started, so that the backend looks for the system bus at
    // a path that does not exist.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quillet-test-bus");
    auto timers = std::make_shared<ManualTimers>();
    ServerBrowser browser(avahiDnsSd(), timers);
    std::vector<QString> issues;
    browser.onIssue = [&](const QString& text) { issues.push_back(text); };
    browser.start();
    // ASSERT, because the lines below read issues[0].
    ASSERT_TRUE(waitUntil([&] { return !issues.empty(); }));
    EXPECT_TRUE(issues[0].startsWith("Bonjour browse failed: ")) << issues[0].toStdString();
    // A longer text than the prefix shows that the backend supplied a reason of its own.
    EXPECT_GT(issues[0].size(), QString("Bonjour browse failed: ").size());
    EXPECT_FALSE(browser.browsing());
    // Exactly one timer runs, with the browser's restart delay.
    EXPECT_EQ(timers->runningDelays(), std::vector<std::chrono::milliseconds>{2s});
    // Firing the timer calls start() again, which meets the same missing bus and reports the same
    // text.
    timers->advance(2s);
    ASSERT_TRUE(waitUntil([&] { return issues.size() == 2; }));
    EXPECT_EQ(issues[1], issues[0]);
    // Cancels the restart that the second failure scheduled.
    browser.stop();
    // A null array means the variable was not set, which differs from set but empty, so it is
    // removed rather than set to an empty text.
    if (saved.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
}

}  // namespace
}  // namespace quillet::kit
