/*
 * Calls the three admin page handlers directly, without a running server, and compares their
 * replies with the source files on disk and a fixed list of headers. read_source supplies the
 * expected bytes both for the replies and for the embedded texts the handlers send. The remaining
 * tests search the embedded page and script as plain text: the page must hold its own links and
 * nothing the security policy would block, and the script must not use calls that write markup.
 */
#include "server/admin/admin_page.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/admin/assets.hpp"
#include "server/http/handler.hpp"

namespace quillet::admin {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Binary mode keeps line endings as they are on disk, which a byte comparison needs. A file that
// cannot be opened fails the test by name and gives an empty text.
std::string read_source(const std::string& name) {
    std::ifstream in(std::string(QUILLET_ADMIN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The policy is written out again here, so a change to the one the handlers send must be made here
// too. Order counts, because the vectors are compared element by element.
Headers expected_headers(std::string content_type) {
    return {
        {"Content-Type", std::move(content_type)},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-cache"},
    };
}

struct AssetCase {
    const char* file;
    http::Handler handler;
    const char* content_type;
};

TEST(AdminPage, EachAnswerCarriesTheFileBytesAndExactlyTheFiveHeaders) {
    const std::vector<AssetCase> cases = {
        {"admin.html", admin_page, "text/html; charset=utf-8"},
        {"app.js", admin_js, "text/javascript; charset=utf-8"},
        {"app.css", admin_css, "text/css; charset=utf-8"},
    };
    http::Request request;
    request.method = "GET";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const http::Reply reply = c.handler(request);
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.headers, expected_headers(c.content_type));
        EXPECT_EQ(reply.stream, nullptr);
        // Byte for byte, the non-ASCII texts included: no re-encoding on the way in.
        EXPECT_EQ(reply.body, read_source(c.file));
    }
}

TEST(AdminPage, EmbeddedBytesAreTheFilesInTheRepository) {
    EXPECT_EQ(page_html(), read_source("admin.html"));
    EXPECT_EQ(script_js(), read_source("app.js"));
    EXPECT_EQ(style_css(), read_source("app.css"));
}

// The security policy refuses inline scripts, inline style attributes and other origins, so the
// page must not rely on any of them.
TEST(AdminPage, PageLinksOnlyItsOwnFilesAndHasNoInlineCodeOrStyle) {
    const std::string html(page_html());
    EXPECT_NE(html.find("<html lang=\"zh-Hant\">"), std::string::npos);
    EXPECT_NE(html.find("<title>Quillet Server 管理</title>"), std::string::npos);
    EXPECT_NE(html.find("<link rel=\"stylesheet\" href=\"/admin/app.css\">"), std::string::npos);
    EXPECT_NE(html.find("<script src=\"/admin/app.js\" defer></script>"), std::string::npos);
    EXPECT_NE(html.find("rel=\"icon\" href=\"data:image/svg+xml,"), std::string::npos);
    // The icon's SVG names its XML namespace, which is a name, not something to fetch.
    constexpr std::string_view svg_namespace = "http://www.w3.org/2000/svg";
    std::string rest = html;
    // Each pass removes one occurrence and searches again from the start, until none is left.
    for (std::size_t at; (at = rest.find(svg_namespace)) != std::string::npos;) {
        rest.erase(at, svg_namespace.size());
    }
    // The script tag is listed with its closing bracket: the required tag, which goes on with a
    // src attribute, does not match, while a bare one does.
    for (const char* forbidden :
         {"<script>", "<style", " style=", " onclick=", "http://", "https://"}) {
        EXPECT_EQ(rest.find(forbidden), std::string::npos) << forbidden;
    }
}

TEST(AdminPage, ScriptNeverWritesMarkup) {
    const std::string js(script_js());
    // This is a text search, so one of these words in a comment of app.js fails the test as well.
    for (const char* forbidden : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write",
                                  "eval(", "new Function", "setAttribute('style'"}) {
        EXPECT_EQ(js.find(forbidden), std::string::npos) << forbidden;
    }
}

}  // namespace
}  // namespace quillet::admin
