/*
 * Checks the JSON form by exact text and round trip, what the decoder tolerates and refuses, and
 * when two sources are equal. Decoded results are compared directly with a source: a std::expected
 * equals a plain value only if it holds one, so a decoding error fails those checks too.
 */
#include "app/Quillet/shell/library_source.hpp"

#include <gtest/gtest.h>

namespace quillet::app {
namespace {

TEST(LibrarySource, LocalIsAnObjectWithOnlyAnEmptyLocal) {
    EXPECT_EQ(encodeLibrarySource(LibrarySource::local()), R"({"local":{}})");
    EXPECT_EQ(decodeLibrarySource(R"({"local":{}})"), LibrarySource::local());
}

TEST(LibrarySource, RemoteRoundTripsWithItsNameAndUrl) {
    const auto source = LibrarySource::remote("Attic NAS", QUrl("http://192.168.1.20:8840"));
    const QByteArray json = encodeLibrarySource(source);
    EXPECT_EQ(json, R"({"remote":{"name":"Attic NAS","url":"http://192.168.1.20:8840"}})");
    EXPECT_EQ(decodeLibrarySource(json), source);
}

TEST(LibrarySource, ReadsEscapedSlashesAndAnyKeyOrderAndIgnoresOtherKeys) {
    // In a raw string the backslashes reach the parser as written, and \/ is a valid JSON escape
    // for a slash. Unknown keys sit at both levels: "extra" outside, "more" inside "remote".
    const auto read = decodeLibrarySource(
        R"({"extra":1,"remote":{"url":"http:\/\/nas.local:8840","name":"N","more":true}})");
    ASSERT_TRUE(read.has_value()) << read.error().toStdString();
    EXPECT_EQ(*read, LibrarySource::remote("N", QUrl("http://nas.local:8840")));
}

TEST(LibrarySource, RejectsWhatIsNotOneSource) {
    struct Case {
        const char* json;
        const char* error;  // empty: any error
    };
    // The first two rows have neither key and both keys. The next five pass that check and fail on
    // a value's type, a missing "url" or the URL itself; the last two fail before it.
    const Case cases[] = {
        {"{}", "Invalid number of keys found, expected one."},
        {R"({"local":{},"remote":{"name":"N","url":"http://n:8840"}})",
         "Invalid number of keys found, expected one."},
        {R"({"local":true})", ""},
        {R"({"remote":{"name":"N"}})", ""},
        {R"({"remote":{"name":3,"url":"http://n:8840"}})", ""},
        {R"({"remote":{"name":"N","url":""}})", ""},
        {R"({"remote":{"name":"N","url":"http://[::1"}})", ""},
        {"[]", ""},
        {"not json", ""},
    };
    for (const auto& c : cases) {
        const auto read = decodeLibrarySource(c.json);
        // Stops the test if a value was decoded, since error() below may be called only when there
        // is none.
        ASSERT_FALSE(read.has_value()) << c.json;
        if (*c.error != '\0') {
            EXPECT_EQ(read.error().toStdString(), c.error) << c.json;
        }
    }
}

TEST(LibrarySource, RemotesDifferByNameAsWellAsByUrl) {
    const QUrl url("http://10.0.0.2:8840");
    EXPECT_NE(LibrarySource::remote("Den", url), LibrarySource::remote("Office", url));
    EXPECT_EQ(LibrarySource::remote("Den", url), LibrarySource::remote("Den", url));
    EXPECT_NE(LibrarySource::local(), LibrarySource::remote("Den", url));
}

}  // namespace
}  // namespace quillet::app
