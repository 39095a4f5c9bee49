// The route table of quillet-server as served by the real binary.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "server/api/router.hpp"
#include "server/api/server_process_fixture.hpp"

namespace quillet::api {
namespace {

using testing::http;
using testing::http_get;

TEST(Routes, ServedTableAndFrameworkReplies) {
    testing::ScratchFolder music;
    testing::ServerProcess server(testing::ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.errors();
    const auto port = server.port();
    // The first scan changes what the info says; wait for it so GET and HEAD see the same. Its
    // log line comes just before the scan's state is settled, so the info is asked until it
    // says the scan is over.
    ASSERT_TRUE(server.wait_for_log("scan finished"));
    auto info = http_get(port, "/api/info");
    for (int tries = 0; tries < 200 && info.body.find(R"("scanning":false)") == std::string::npos;
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        info = http_get(port, "/api/info");
    }

    EXPECT_EQ(info.status, 200u);
    EXPECT_EQ(info.header("Content-Type"), "application/json");
    EXPECT_TRUE(info.body.starts_with(R"({"serverId":")")) << info.body;
    EXPECT_NE(info.body.find(R"("version":"0.2.1","apiVersion":1,"mode":"local","sources":[)"),
              std::string::npos)
        << info.body;

    const auto head = http(port, {.method = "HEAD", .target = "/api/info"});
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.header("Content-Length"), info.header("Content-Length"));
    EXPECT_EQ(head.body, "");

    const auto root = http_get(port, "/");
    EXPECT_EQ(root.status, 307u);
    EXPECT_EQ(root.header("Location"), "/admin");
    EXPECT_EQ(root.body, "");

    // The API document, as --print-openapi prints it (without the line feed).
    const auto document = http_get(port, "/api/openapi.json");
    EXPECT_EQ(document.status, 200u);
    EXPECT_EQ(document.header("Content-Type"), "application/json");
    EXPECT_EQ(document.body, openapi_json());
    EXPECT_EQ(http_get(port, "/api/openapi.json").body, document.body);

    for (const char* unknown : {"/api/info/", "/api/nothing", "/ws/", "/api/openapi.json/"}) {
        const auto missing = http_get(port, unknown);
        EXPECT_EQ(missing.status, 404u) << unknown;
        EXPECT_EQ(missing.body, "") << unknown;
    }
    // /ws is served, but only as a WebSocket upgrade.
    const auto plain_ws = http_get(port, "/ws");
    EXPECT_EQ(plain_ws.status, 400u);
    EXPECT_EQ(plain_ws.body, "Connection header did not include 'upgrade'");
    const auto refused = http(port, {.method = "DELETE", .target = "/api/info"});
    EXPECT_EQ(refused.status, 405u);
    EXPECT_EQ(refused.header("Allow"), "GET,HEAD");
    EXPECT_EQ(refused.body, "");

    // Bound to loopback: another name for this computer is refused.
    const auto foreign = http(port, {.target = "/api/info", .headers = {{"Host", "evil.example"}}});
    EXPECT_EQ(foreign.status, 403u);

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::api
