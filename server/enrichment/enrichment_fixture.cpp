/*
 * Runs a Python child process that plays the web services on the loopback address, and supplies a
 * hand-driven clock and small media files for tests. The constructor copies the test answers to a
 * temporary folder, starts the script with its output on a pipe and waits for the port it prints.
 * URLs are built on that port, so the code under test talks to the child, while scripted replies
 * and the request log travel over control paths on the same server. The fake clock keeps its state
 * behind one mutex, which the functions it hands out share with the test.
 */
#include "server/enrichment/enrichment_fixture.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

#include "lib/curl/http_request.hpp"
#include "server/scanner/music_fixture.hpp"

// POSIX leaves this declaration to the program; passing it on gives the child the test's own
// environment.
extern char** environ;

namespace quillet::enrichment::testing {

namespace fs = std::filesystem;

namespace {

// An exchange without a response becomes an exception, so a test stops at the failed control call
// rather than going on without its scripted replies.
curl::Response control(const std::string& method, const std::string& url, std::string body = {}) {
    curl::Request request;
    request.method = method;
    request.url = url;
    if (method == "POST") request.body = std::move(body);
    auto response = curl::perform(request);
    if (!response) throw std::runtime_error("fake web services: " + response.error().message);
    return *response;
}

}  // namespace

FakeWebServices::FakeWebServices() {
    root_ = folder_.path() / "root";
    // A private copy, so that answers added under root() do not reach the shared testdata.
    fs::copy(QUILLET_ENRICHMENT_TESTDATA, root_, fs::copy_options::recursive);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, where it announces its port.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = QUILLET_FAKE_WEB_SERVICES;
    const std::string root = root_.string();
    std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"),
                               const_cast<char*>(script.c_str()), const_cast<char*>(root.c_str()),
                               nullptr};
    // posix_spawn returns the error number itself instead of setting errno, so any value but 0 is
    // a failure.
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start the fake web services");
    }
    std::FILE* lines = ::fdopen(out[0], "r");
    char line[64] = {};
    // Blocks until the child prints a line or ends. The parent's write end has to be closed by
    // now, or a child that dies silently would leave this read waiting forever.
    const bool got = std::fgets(line, sizeof line, lines) != nullptr;
    std::fclose(lines);
    if (!got) throw std::runtime_error("the fake web services did not start");
    // stoi stops at the line end: "40123\n" gives 40123.
    port_ = std::stoi(line);
}

FakeWebServices::~FakeWebServices() {
    // kill() takes -1, the initial pid_, as every process it may signal, hence the check. Waiting
    // for the child means it has ended before folder_ is destroyed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string FakeWebServices::base() const {
    return fmt::format("http://127.0.0.1:{}", port_);
}

ServiceUrls FakeWebServices::urls() const {
    return ServiceUrls{.musicbrainz = base() + "/mb",
                       .acoustid = base() + "/acoustid",
                       .coverart = base() + "/caa",
                       .wikidata = base() + "/wikidata",
                       .wikipedia = base() + "/wikipedia"};
}

void FakeWebServices::script(std::string_view path, const nlohmann::json& replies) {
    const nlohmann::json order = {{"path", path}, {"replies", replies}};
    control("POST", base() + "/__script", order.dump());
}

// Fetches the log anew on each call. The prefix is plain text: "/mb/release" also takes
// "/mb/release/1111", while "/mb/release/" leaves out searches sent to "/mb/release".
std::vector<nlohmann::json> FakeWebServices::requests(std::string_view prefix) const {
    const auto log = nlohmann::json::parse(control("GET", base() + "/__log").body);
    std::vector<nlohmann::json> out;
    for (const auto& entry : log)
        if (entry["path"].get<std::string>().starts_with(prefix)) out.push_back(entry);
    return out;
}

void FakeWebServices::forget_requests() {
    control("POST", base() + "/__reset");
}

// The three functions hold a pointer to this object, so it must outlive the Clock and whatever
// keeps it.
Clock FakeTime::clock() {
    return Clock{
        .now =
            [this] {
                std::lock_guard lock(mutex_);
                return now_;
            },
        .sleep =
            [this](std::chrono::nanoseconds d) {
                std::lock_guard lock(mutex_);
                sleeps_.push_back(d);
                // Moving now_ lets a caller that compares times see its wait as over. unix_ stays
                // as it is; set_unix() is what changes it.
                now_ += d;
            },
        .unix_seconds =
            [this] {
                std::lock_guard lock(mutex_);
                return unix_;
            },
    };
}

std::vector<std::chrono::nanoseconds> FakeTime::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

void FakeTime::set_unix(std::int64_t seconds) {
    std::lock_guard lock(mutex_);
    unix_ = seconds;
}

// Leaves no entry in sleeps_, so time moved by the test is not mistaken for a wait of the code
// under test.
void FakeTime::advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
}

void write_first_light(const fs::path& music) {
    int tone = 1;
    for (auto [rel, title, artist, number] :
         {std::tuple{"A/01.flac", "Love Song", "Alpha", "1"},
          std::tuple{"A/02.flac", "Night River", "Beta", "2"}}) {
        scanner::testing::write_flac(music / rel,
                                     {{"TITLE", title},
                                      {"ARTIST", artist},
                                      {"ALBUM", "First Light"},
                                      {"ALBUMARTIST", "Alpha"},
                                      {"TRACKNUMBER", number}},
                                     tone++);
    }
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators take raw bytes without skipping whitespace; a file that cannot
    // be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes are read into the result before the temporary folder goes out of scope. The colour
// source has no end of its own, so one frame is asked for.
std::vector<std::uint8_t> jpeg(int width, int height) {
    catalogue::testing::TempFolder folder;
    const fs::path file = folder.path() / "cover.jpg";
    const std::string command =
        fmt::format("ffmpeg -loglevel error -y -f lavfi -i color=c=navy:s={}x{} -frames:v 1 '{}'",
                    width, height, file.string());
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    return read_file(file);
}

}  // namespace quillet::enrichment::testing
