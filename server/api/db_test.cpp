/*
 * Checks the outcomes of db on a newly opened, empty library: a value passed through, a catalogue
 * error answered and logged, and an exception answered without a log line. The tests open the
 * library before they start capturing, so anything logged while opening stays out of the compared
 * text.
 */
#include "server/api/db.hpp"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/log/log.hpp"
#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::api {
namespace {

// The log lines of the "quillet_api" logger while it lives.
class CapturedLog {
  public:
    // This must be the same logger that database_error_reply fetches by name, or nothing would be
    // captured.
    CapturedLog() : logger_(log::get("quillet_api")) {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(text_);
        // Level, logger name and message without a time, so that a whole line can be compared
        // exactly.
        sink_->set_pattern("%l %n: %v");
        logger_->sinks().push_back(sink_);
    }
    // Removes the last sink, which is this one only if no other was added since, so captures must
    // end in reverse order. A sink left behind would write to a destroyed stream.
    ~CapturedLog() { logger_->sinks().pop_back(); }
    std::string text() {
        logger_->flush();
        return text_.str();
    }

  private:
    std::shared_ptr<spdlog::logger> logger_;
    // The sink keeps a reference to this stream, so the stream is declared first and destroyed
    // after `sink_`.
    std::ostringstream text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

struct OpenLibrary {
    // Declared before the library, so it exists when the library opens and is destroyed after
    // `library` lets go.
    catalogue::testing::TempFolder folder;
    std::shared_ptr<catalogue::Library> library = *catalogue::Library::open(folder.path());
};

TEST(Db, ValuesPassThrough) {
    OpenLibrary open;
    CapturedLog captured;
    auto counted = db(*open.library, [](catalogue::Library& l) { return l.counts(); });
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->tracks, 0);
    auto nothing =
        db(*open.library, [](catalogue::Library&) -> catalogue::Result<void> { return {}; });
    // A void result has no value to move, so this covers the other branch of db.
    EXPECT_TRUE(nothing);
    EXPECT_EQ(captured.text(), "");
}

TEST(Db, CatalogueErrorIsLoggedAndAnswered500WithItsText) {
    OpenLibrary open;
    CapturedLog captured;
    auto failed = db(*open.library, [](catalogue::Library&) -> catalogue::Result<int> {
        // Only the message travels on: the code 10 appears neither in the reply nor in the log
        // line.
        return std::unexpected(catalogue::db::Error{10, "disk I/O error"});
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 500u);
    EXPECT_EQ(failed.error().body, R"({"error":"disk I/O error"})");
    EXPECT_EQ(failed.error().headers.front().second, "application/json");
    EXPECT_EQ(captured.text(), "error quillet_api: database error error=disk I/O error\n");
}

TEST(Db, ExceptionIsAFailedTaskAndNotLogged) {
    OpenLibrary open;
    CapturedLog captured;
    auto thrown = db(*open.library, [](catalogue::Library&) -> catalogue::Result<int> {
        throw std::runtime_error("boom \"quoted\"");
    });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().status, 500u);
    // Just the start and end are compared, leaving the part between them open. The inner quotes
    // are escaped twice, once in the quoted message and again by JSON.
    const std::string& body = thrown.error().body;
    EXPECT_TRUE(body.starts_with(R"({"error":"task )")) << body;
    EXPECT_TRUE(body.ends_with(R"( panicked with message \"boom \\\"quoted\\\"\""})")) << body;
    // An int is not a std::exception and has no message, so the reply ends right after "panicked".
    auto odd = db(*open.library, [](catalogue::Library&) -> catalogue::Result<int> { throw 5; });
    EXPECT_TRUE(odd.error().body.ends_with(R"( panicked"})")) << odd.error().body;
    EXPECT_EQ(captured.text(), "");
}

}  // namespace
}  // namespace quillet::api
