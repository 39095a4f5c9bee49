/*
 * Checks how the facade and its path helpers build addresses, as pure computation: no request is
 * sent, so the servers are made without a session.
 */
#include "app/QuilletKit/link/quillet_server.hpp"

#include <gtest/gtest.h>

namespace quillet::kit {
namespace {

// The null session will do only for address functions and comparison; an operation that sends
// needs a real one.
QuilletServer at(const char* base) {
    return QuilletServer(QUrl(base), nullptr);
}

TEST(QuilletServerAddresses, WebSocketFollowsTheBaseScheme) {
    EXPECT_EQ(at("http://h:8840").webSocketURL().toString(), "ws://h:8840/ws");
    EXPECT_EQ(at("https://h:8840").webSocketURL().toString(), "wss://h:8840/ws");
    // QUrl lowercases the scheme, so an uppercase HTTPS still leads to wss.
    EXPECT_EQ(at("HTTPS://h:1").webSocketURL().scheme(), "wss");
    // A path in the base address is kept in front of /ws.
    EXPECT_EQ(at("http://h:1/prefix").webSocketURL().toString(), "ws://h:1/prefix/ws");
    EXPECT_EQ(QuilletServer(QuilletServer::localDefaultURL(), nullptr).webSocketURL().toString(),
              "ws://127.0.0.1:8840/ws");
}

TEST(QuilletServerAddresses, ArtworkAndStream) {
    const auto server = at("http://h:8840");
    // Without an artwork id there is no address at all.
    EXPECT_FALSE(server.artworkURL(std::nullopt, 300).has_value());
    EXPECT_EQ(server.artworkURL(QString("abc"), 300)->toString(),
              "http://h:8840/api/artwork/abc?size=300");
    EXPECT_EQ(server.streamURL(42).toString(), "http://h:8840/api/stream/42");
    EXPECT_EQ(server.streamURL(-1).toString(), "http://h:8840/api/stream/-1");
}

TEST(QuilletServerAddresses, ResolveKeepsTheServerForRelativePaths) {
    const auto server = at("http://10.0.0.5:8840");
    EXPECT_EQ(server.resolve("/api/stream/7").toString(), "http://10.0.0.5:8840/api/stream/7");
    EXPECT_EQ(server.resolve("http://other:1/x").toString(), "http://other:1/x");
    // The unclosed bracket makes this an invalid URL, and the result falls back to the base
    // address.
    EXPECT_EQ(server.resolve("http://[bad").toString(), "http://10.0.0.5:8840");
}

TEST(QuilletServerAddresses, EqualityIsTheBaseAddress) {
    EXPECT_EQ(at("http://h:1"), at("http://h:1"));
    EXPECT_FALSE(at("http://h:1") == at("http://h:2"));
}

TEST(PathJoining, ZoneIdIsOneEncodedSegment) {
    const QUrl url =
        joinPath(QUrl("http://h:1"), "api/zones/" + pathSegment("mac-a/b c?d%") + "/queue");
    // Fully encoded output is compared because the default form of toString may show some escapes
    // decoded.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), "http://h:1/api/zones/mac-a%2Fb%20c%3Fd%25/queue");
}

// A bare plus is often read as a space in a query, so it must travel as %2B. The é becomes its two
// UTF-8 bytes, %C3%A9.
TEST(PathJoining, QueryItemsInOrderWithDelimitersEncoded) {
    const QUrl url =
        joinPath(QUrl("http://h:1"), "api/search", {{"q", "C++ & a=b #1 é/?"}, {"limit", "50"}});
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              "http://h:1/api/search?q=C%2B%2B%20%26%20a%3Db%20%231%20%C3%A9%2F%3F&limit=50");
    // An empty item list leaves no question mark behind.
    EXPECT_EQ(joinPath(QUrl("http://h:1"), "api/info", {}).toString(QUrl::FullyEncoded),
              "http://h:1/api/info");
}

}  // namespace
}  // namespace quillet::kit
