/*
 * Checks the admin page over HTTP against a real server process: which paths and methods are
 * answered, with what bytes and headers, and where the root redirects. One process is started for
 * the whole suite and shared through a static pointer, which works because the tests change
 * nothing on the server. Replies pass through own_headers, which brings them to a form that can be
 * compared exactly with expected_headers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/admin/assets.hpp"
#include "server/api/server_process_fixture.hpp"

namespace quillet::admin {
namespace {

using api::testing::HttpRequest;
using api::testing::HttpResponse;
using api::testing::ServerProcess;

constexpr std::string_view policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

class AdminRoutes : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. If the server does not come up, the failure
    // message carries what the process wrote as errors.
    static void SetUpTestSuite() {
        server_ = new ServerProcess();
        ASSERT_TRUE(server_->wait_listening()) << server_->errors();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static HttpResponse request(std::string method, std::string target) {
        HttpRequest r;
        r.method = std::move(method);
        r.target = std::move(target);
        return api::testing::http(server_->port(), r);
    }

    // Static because the suite's set-up and tear-down are static, and because each test runs in a
    // fixture object of its own.
    static ServerProcess* server_;
};

ServerProcess* AdminRoutes::server_ = nullptr;

// The headers a reply carries besides those the HTTP layer adds to every reply.
std::vector<std::pair<std::string, std::string>> own_headers(const HttpResponse& response) {
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& [name, value] : response.headers) {
        std::string lower(name);
        // The lambda takes unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Only these four names are dropped. Any other header stays in the list, so an unexpected
        // one makes the comparison fail.
        if (lower != "content-length" && lower != "connection" && lower != "date" &&
            lower != "server") {
            own.emplace_back(lower, value);
        }
    }
    // Sorting makes the comparison independent of the order in which the headers arrive.
    std::sort(own.begin(), own.end());
    return own;
}

std::vector<std::pair<std::string, std::string>> expected_headers(std::string content_type) {
    // Keep these in ascending order with lower-case names: own_headers sorts its result, but this
    // list is returned as written.
    std::vector<std::pair<std::string, std::string>> headers = {
        {"cache-control", "no-cache"},
        {"content-security-policy", std::string(policy)},
        {"content-type", std::move(content_type)},
        {"referrer-policy", "no-referrer"},
        {"x-content-type-options", "nosniff"},
    };
    return headers;
}

TEST_F(AdminRoutes, EachRouteAnswersItsBytesWithTheFiveHeaders) {
    struct Case {
        const char* target;
        std::string_view bytes;
        const char* content_type;
    };
    const Case cases[] = {
        {"/admin", page_html(), "text/html; charset=utf-8"},
        {"/admin/", page_html(), "text/html; charset=utf-8"},
        {"/admin/app.js", script_js(), "text/javascript; charset=utf-8"},
        {"/admin/app.css", style_css(), "text/css; charset=utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpResponse get = request("GET", c.target);
        EXPECT_EQ(get.status, 200u);
        EXPECT_EQ(own_headers(get), expected_headers(c.content_type));
        // The length is checked here because own_headers leaves it out.
        EXPECT_EQ(get.header("Content-Length"), std::to_string(c.bytes.size()));
        EXPECT_EQ(get.body, c.bytes);

        // HEAD must give the same status and headers as GET, but no body.
        const HttpResponse head = request("HEAD", c.target);
        EXPECT_EQ(head.status, 200u);
        EXPECT_EQ(own_headers(head), expected_headers(c.content_type));
        EXPECT_EQ(head.body, "");
    }
}

TEST_F(AdminRoutes, OnlyTheFourPathsAndOnlyGetAreServed) {
    // Near misses of the real paths: a trailing slash is accepted after /admin but not after the
    // script, and a doubled slash or a longer name is not folded into a known path.
    for (const char* target : {"/admin/app.js/", "/admin//", "/admin/index.html", "/adminx"}) {
        SCOPED_TRACE(target);
        const HttpResponse response = request("GET", target);
        EXPECT_EQ(response.status, 404u);
        EXPECT_EQ(response.body, "");
    }
    for (const char* target : {"/admin", "/admin/", "/admin/app.js", "/admin/app.css"}) {
        SCOPED_TRACE(target);
        const HttpResponse response = request("POST", target);
        EXPECT_EQ(response.status, 405u);
        EXPECT_EQ(response.header("Allow"), "GET,HEAD");
    }
}

TEST_F(AdminRoutes, TheRootLeadsToThePage) {
    const HttpResponse response = request("GET", "/");
    EXPECT_EQ(response.status, 307u);
    EXPECT_EQ(response.header("Location"), "/admin");
    // The redirect is followed by hand, which proves that its target really serves the page.
    EXPECT_EQ(request("GET", response.header("Location")).body, page_html());
}

}  // namespace
}  // namespace quillet::admin
