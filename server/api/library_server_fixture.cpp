/*
 * Runs a real server process over a scratch music folder for route tests. The constructor writes
 * the music, starts the server on that folder and waits for the first scan, so a test can query at
 * once. The lookups by title and the status polling go through the JSON getter, which throws on
 * anything but 200, so a broken server ends a test with the server's own words.
 */
#include "server/api/library_server_fixture.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "server/scanner/music_fixture.hpp"

namespace quillet::api::testing {

namespace {

using scanner::testing::write_flac;

// Replaces any music folders the caller had set.
ServerOptions with_music(ServerOptions options, const std::filesystem::path& music) {
    options.music = {music};
    return options;
}

}  // namespace

void write_four_tracks(const std::filesystem::path& music) {
    const auto album = [](std::string title, std::string artist, std::string album_title,
                          std::string album_artist, std::string year, std::string genre,
                          std::string number) {
        return scanner::testing::Tags{
            {"TITLE", std::move(title)},       {"ARTIST", std::move(artist)},
            {"ALBUM", std::move(album_title)}, {"ALBUMARTIST", std::move(album_artist)},
            {"DATE", std::move(year)},         {"GENRE", std::move(genre)},
            {"TRACKNUMBER", std::move(number)}};
    };
    write_flac(music / "A/01.flac",
               album("Love Song", "Alpha", "First Light", "Alpha", "2001", "Rock", "1"), 0);
    write_flac(music / "A/02.flac",
               album("Night River", "Beta", "First Light", "Alpha", "2001", "Rock", "2"), 1);
    write_flac(music / "B/01.flac",
               album("Blue Moon", "Gamma", "Second Dawn", "Gamma", "1999", "Jazz", "1"), 2);
    write_flac(music / "B/02.flac",
               album("Lovely Day", "Gamma", "Second Dawn", "Gamma", "1999", "Jazz", "2"), 2);
}

// The folder is declared before the server, so it already exists when this function fills it, and
// the process starts only after the files are there.
LibraryServer::LibraryServer(const MakeMusic& make_music, ServerOptions options)
    : server_([&] {
          make_music(music_.path());
          return with_music(std::move(options), music_.path());
      }()) {
    if (!server_.wait_listening()) {
        throw std::runtime_error("the server did not start: " + server_.errors());
    }
    wait_for_status();
}

HttpResponse LibraryServer::get(std::string target) const {
    return http_get(server_.port(), std::move(target));
}

// The JSON content type is sent even with an empty body; a test of another type has to build its
// own request.
HttpResponse LibraryServer::send(std::string method, std::string target, std::string body) const {
    HttpRequest request{.method = std::move(method),
                        .target = std::move(target),
                        .headers = {{"Content-Type", "application/json"}},
                        .body = std::move(body)};
    return http(server_.port(), request);
}

nlohmann::json LibraryServer::json(std::string target) const {
    const HttpResponse response = get(target);
    if (response.status != 200) {
        throw std::runtime_error(
            fmt::format("GET {} answered {}: {}", target, response.status, response.body));
    }
    return parsed(response);
}

// Both conditions are needed: just after the start no scan may be running yet, but the list of
// last scans is still empty, so polling goes on. A caller's own check replaces the test of that
// list, so it must itself tell the awaited scan from an earlier one.
nlohmann::json LibraryServer::wait_for_status(const StatusCheck& done) const {
    // Gives up after 30 seconds by a clock that changes to the system time don't move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        nlohmann::json status = json("/api/admin/status");
        const bool finished = done ? done(status) : !status["lastScans"].empty();
        if (status["scan"].is_null() && finished) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the scan did not finish");
}

std::int64_t LibraryServer::track_id(std::string_view title) const {
    // Sees only the first 1000 tracks, and the first match wins when titles repeat.
    const nlohmann::json page = json("/api/tracks?limit=1000");
    for (const auto& track : page["items"]) {
        if (track["title"] == title) return track["id"].get<std::int64_t>();
    }
    throw std::runtime_error(fmt::format("no track \"{}\"", title));
}

// Works like the track lookup, with the same limit and the same choice among equal titles.
std::int64_t LibraryServer::album_id(std::string_view title) const {
    const nlohmann::json page = json("/api/albums?limit=1000");
    for (const auto& album : page["items"]) {
        if (album["title"] == title) return album["id"].get<std::int64_t>();
    }
    throw std::runtime_error(fmt::format("no album \"{}\"", title));
}

nlohmann::json parsed(const HttpResponse& response) {
    return nlohmann::json::parse(response.body);
}

}  // namespace quillet::api::testing
