/*
 * Runs refuse_upgrade over a table of requests. Each case starts from the same valid upgrade
 * request, applies its header changes, and then compares the outcome with the expected status and
 * text.
 */
#include "server/http/ws_upgrade.hpp"

#include <gtest/gtest.h>

namespace quillet::http {
namespace {

namespace bhttp = boost::beast::http;

TEST(WebSocketUpgrade, ChecksInOrderWithTheirTexts) {
    // One variation of the valid request. An empty value in drop_or_set removes the header, and
    // status 0 means that the upgrade must be let through.
    struct Case {
        std::vector<std::pair<bhttp::field, std::string>> drop_or_set;
        unsigned status;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, 0, ""},
        {{{bhttp::field::connection, "keep-alive, Upgrade"}}, 0, ""},
        {{{bhttp::field::origin, "http://127.0.0.1:8080"}}, 0, ""},
        {{{bhttp::field::origin, "HTTP://127.0.0.1:8080/"}}, 0, ""},
        {{{bhttp::field::connection, "keep-alive"}},
         400,
         "Connection header did not include 'upgrade'"},
        {{{bhttp::field::upgrade, "h2c"}}, 400, "`Upgrade` header did not include 'websocket'"},
        {{{bhttp::field::sec_websocket_key, ""}}, 400, "`Sec-WebSocket-Key` header missing"},
        {{{bhttp::field::sec_websocket_version, "8"}},
         400,
         "`Sec-WebSocket-Version` header did not include '13'"},
        {{{bhttp::field::origin, "https://evil.example"}},
         403,
         "WebSocket connections from another origin are refused"},
        {{{bhttp::field::origin, "http://127.0.0.1:9999"}},
         403,
         "WebSocket connections from another origin are refused"},
        {{{bhttp::field::origin, "null"}},
         403,
         "WebSocket connections from another origin are refused"},
    };
    for (const Case& c : cases) {
        bhttp::request<bhttp::string_body> request{bhttp::verb::get, "/ws", 11};
        request.set(bhttp::field::host, "127.0.0.1:8080");
        request.set(bhttp::field::connection, "Upgrade");
        // Mixed case on purpose of the comparison: the check lowers the value before it compares
        // it with "websocket".
        request.set(bhttp::field::upgrade, "WebSocket");
        request.set(bhttp::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        request.set(bhttp::field::sec_websocket_version, "13");
        for (const auto& [field, value] : c.drop_or_set) {
            if (value.empty()) {
                request.erase(field);
            } else {
                request.set(field, value);
            }
        }
        const auto refused = refuse_upgrade(request);
        if (c.status == 0) {
            // The streamed operand is evaluated only when the expectation fails, which is when
            // refused holds a reply to read.
            EXPECT_FALSE(refused) << refused->body;
        } else {
            // ASSERT leaves the test here, so the two lines below do not dereference an empty
            // optional.
            ASSERT_TRUE(refused) << c.text;
            EXPECT_EQ(refused->status, c.status);
            EXPECT_EQ(refused->body, c.text);
        }
    }
}

}  // namespace
}  // namespace quillet::http
