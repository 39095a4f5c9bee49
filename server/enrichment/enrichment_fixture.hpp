#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <nlohmann/json.hpp>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/enrichment/web_access.hpp"

// Test support for the enrichment: the web services faked on 127.0.0.1, and time that passes
// without waiting.
namespace quillet::enrichment::testing {

// The fake web services (fake_web_services.py) over a copy of the answers in testdata: one
// server with the prefixes /mb, /acoustid, /caa, /wikidata and /wikipedia. Stopped with the
// object.
class FakeWebServices {
  public:
    FakeWebServices();
    ~FakeWebServices();
    FakeWebServices(const FakeWebServices&) = delete;
    FakeWebServices& operator=(const FakeWebServices&) = delete;

    std::string base() const;  // "http://127.0.0.1:{port}"
    ServiceUrls urls() const;
    // The served folder, where a test may add answers.
    const std::filesystem::path& root() const { return root_; }
    // The next requests for `path` get `replies` ([{"status": 503}, ...]) in order.
    void script(std::string_view path, const nlohmann::json& replies);
    // The requests so far whose path starts with `prefix`: method, path, query, headers, body.
    std::vector<nlohmann::json> requests(std::string_view prefix = "/") const;
    void forget_requests();

  private:
    catalogue::testing::TempFolder folder_;
    std::filesystem::path root_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A clock for the rate gates and retries: sleeping moves it forward at once and is recorded.
class FakeTime {
  public:
    Clock clock();
    std::vector<std::chrono::nanoseconds> sleeps() const;
    void set_unix(std::int64_t seconds);
    void advance(std::chrono::nanoseconds d);

  private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
    std::int64_t unix_ = 1'800'000'000;
    std::vector<std::chrono::nanoseconds> sleeps_;
};

// The album of the fake services' release, scanned by the caller: "First Light" by Alpha with
// A/01.flac "Love Song" (Alpha, track 1) and A/02.flac "Night River" (Beta, track 2).
void write_first_light(const std::filesystem::path& music);

// A black JPEG of that size, made with ffmpeg.
std::vector<std::uint8_t> jpeg(int width, int height);
// A file's bytes.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

}  // namespace quillet::enrichment::testing
