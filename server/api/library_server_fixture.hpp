#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/api/server_process_fixture.hpp"

// Test support for the catalogue routes: the real server over a music folder of real FLAC files,
// scanned before the test talks to it.
namespace quillet::api::testing {

// Four tracks on two albums (the audio of "Blue Moon" and "Lovely Day" is one and the same):
//   A/01.flac  "Love Song"   Alpha, album "First Light" by Alpha, 2001, Rock, track 1
//   A/02.flac  "Night River" Beta,  album "First Light" by Alpha, 2001, Rock, track 2
//   B/01.flac  "Blue Moon"   Gamma, album "Second Dawn" by Gamma, 1999, Jazz, track 1
//   B/02.flac  "Lovely Day"  Gamma, album "Second Dawn" by Gamma, 1999, Jazz, track 2
void write_four_tracks(const std::filesystem::path& music);

class LibraryServer {
  public:
    using MakeMusic = std::function<void(const std::filesystem::path& music)>;

    explicit LibraryServer(const MakeMusic& make_music = write_four_tracks,
                           ServerOptions options = {});

    HttpResponse get(std::string target) const;
    // A request with a JSON body ("application/json").
    HttpResponse send(std::string method, std::string target, std::string body = {}) const;
    // GET that must answer 200; its body parsed.
    nlohmann::json json(std::string target) const;

    // Polls the admin status until no scan runs and `done` holds for it; answers that status.
    // By default: until a first scan has finished.
    using StatusCheck = std::function<bool(const nlohmann::json& status)>;
    nlohmann::json wait_for_status(const StatusCheck& done = {}) const;
    // The id of the track with that title, from the track list.
    std::int64_t track_id(std::string_view title) const;
    std::int64_t album_id(std::string_view title) const;

    const std::filesystem::path& music() const { return music_.path(); }
    ServerProcess& process() { return server_; }

  private:
    ScratchFolder music_;
    ServerProcess server_;
};

// The body of a response parsed as JSON.
nlohmann::json parsed(const HttpResponse& response);

}  // namespace quillet::api::testing
