// Every JSON reply of the real quillet-server's GET routes, and the WebSocket messages it sends,
// decodes into its record type. The server runs over a small folder of real FLAC files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/QuilletKit/types/any_codable_value.hpp"
#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "server/api/library_server_fixture.hpp"

namespace quillet::kit {
namespace {

using api::testing::LibraryServer;

// A bare WebSocket client over one blocking socket: the upgrade, masked text frames out and
// unfragmented text frames in. Enough to register a player and read what the server sends.
class WebSocket {
  public:
    // Connects to the loopback port, sends the upgrade request and reads until the blank line that
    // ends the reply header. It throws when the connection or the upgrade fails, so a constructed
    // object is ready for frames in both directions.
    explicit WebSocket(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With a 20-second limit on each recv, a message that never comes makes receive_more throw
        // instead of hanging the test.
        timeval timeout{.tv_sec = 20, .tv_usec = 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect");
        send_bytes(
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        while (buffer_.find("\r\n\r\n") == std::string::npos)
            receive_more();
        if (buffer_.rfind("HTTP/1.1 101", 0) != 0) throw std::runtime_error("no upgrade");
        // Only the header is removed. The server may send its first frame right behind it, and
        // those bytes must stay for receive_text.
        buffer_.erase(0, buffer_.find("\r\n\r\n") + 4);
    }
    ~WebSocket() { ::close(fd_); }
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Sends one complete text frame. The length must fit 16 bits, since the 64-bit form is written
    // nowhere here.
    void send_text(const std::string& text) {
        // 0x81 is the final-fragment bit plus opcode 1, text.
        std::string frame{'\x81'};
        if (text.size() < 126) {
            // The high bit says that a mask follows, which the protocol demands of clients. A
            // 5-byte text gives 0x85.
            frame += static_cast<char>(0x80 | text.size());
        } else {
            // The marker 126 announces a two-byte length, high byte first: 300 bytes are sent as
            // 0xFE 0x01 0x2C.
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>(text.size() >> 8);
            frame += static_cast<char>(text.size() & 0xff);
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        // The receiver undoes the mask with the same XOR, so byte 5 must use mask byte 1 on both
        // sides.
        for (std::size_t i = 0; i < text.size(); ++i)
            frame += static_cast<char>(text[i] ^ mask[i % 4]);
        send_bytes(frame);
    }

    // Returns the payload of the next text frame, reading from the socket only when buffer_ runs
    // short. Frames of other kinds, such as pings, are consumed without an answer.
    std::string receive_text() {
        for (;;) {
            need(2);
            // Seven bits hold a length up to 125; 126 and 127 mean that the real length follows in
            // 2 or 8 bytes.
            std::uint64_t length = static_cast<unsigned char>(buffer_[1]) & 0x7f;
            std::size_t header = 2;
            if (length == 126) {
                need(4);
                length = (static_cast<unsigned char>(buffer_[2]) << 8) |
                         static_cast<unsigned char>(buffer_[3]);
                header = 4;
            } else if (length == 127) {
                need(10);
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | static_cast<unsigned char>(buffer_[i]);
                header = 10;
            }
            // The whole frame must be in the buffer before it is cut out, as one recv may end in
            // the middle of a frame.
            need(header + length);
            const int opcode = buffer_[0] & 0x0f;
            std::string payload = buffer_.substr(header, length);
            // Exactly one frame is removed, so the next one starts at index 0 even if it has
            // already arrived.
            buffer_.erase(0, header + length);
            if (opcode == 1) return payload;
        }
    }

  private:
    // A partial write counts as a failure. MSG_NOSIGNAL turns a closed peer into an error return
    // instead of a SIGPIPE that would end the test process.
    void send_bytes(const std::string& bytes) {
        if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("send failed");
    }
    void receive_more() {
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero means the server closed the connection; a negative result is an error, the receive
        // timeout included.
        if (n <= 0) throw std::runtime_error("connection ended");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    void need(std::size_t size) {
        while (buffer_.size() < size)
            receive_more();
    }

    int fd_;
    // Bytes received but not yet consumed. Between calls of receive_text they begin at a frame
    // boundary.
    std::string buffer_;
};

// Fetches a route and checks both status and decoding. A failure is recorded without ending the
// test, and a default T is returned, so the remaining routes are still tried. Calls that ignore
// the result still make both checks.
template <class T>
T decoded_reply(const LibraryServer& server, const std::string& target, unsigned status = 200) {
    const auto response = server.get(target);
    EXPECT_EQ(response.status, status) << target;
    auto value = decode_json<T>(response.body);
    if (!value) {
        ADD_FAILURE() << target << ": " << value.error().to_string() << "\n" << response.body;
        return T{};
    }
    return *value;
}

// Waits for the next message of the given type and throws away those before it, so calls must
// follow the order in which the server sends. A skipped message cannot be read later.
template <class T>
T decoded_message(WebSocket& socket, std::string_view type) {
    for (;;) {
        const std::string text = socket.receive_text();
        // This is a plain text search, so it relies on the server writing no space after the
        // colon.
        if (text.find("\"type\":\"" + std::string(type) + "\"") == std::string::npos) continue;
        auto message = decode_json<T>(text);
        if (!message) {
            ADD_FAILURE() << message.error().to_string() << "\n" << text;
            return T{};
        }
        return *message;
    }
}

// The steps build on each other: the registered player, the queued track, the favourite and the
// playlist made first are what the GET checks further down count on.
TEST(ServerReplies, EveryGetRouteDecodesIntoItsType) {
    LibraryServer server;
    const std::string album = std::to_string(server.album_id("First Light"));
    const std::string track = std::to_string(server.track_id("Night River"));

    // A player registers: its zone appears and the server greets with every zone.
    WebSocket socket(server.process().port());
    auto hello = decoded_message<schemas::ServerMessage>(socket, "server.hello");
    EXPECT_EQ(hello.value.index(), 0u);
    socket.send_text(R"({"type":"player.hello","playerId":"mac-test","name":"Desk","kind":"mac",)"
                     R"("capabilities":{"softwareVolume":true}})");
    auto registered = decoded_message<schemas::ServerMessage>(socket, "zone.state");
    // Index 9 is the tenth alternative, hence Case10Payload. The assertion comes first because
    // std::get throws on any other alternative.
    ASSERT_EQ(registered.value.index(), 9u);
    EXPECT_EQ(std::get<schemas::ServerMessage::Case10Payload>(registered.value).zone.id,
              "mac-test");
    // Playing through the zone makes the server send player.load to this socket, and gives the
    // zone the current track and one-entry queue checked below.
    ASSERT_EQ(server
                  .send("POST", "/api/zones/mac-test/command",
                        R"({"command":"playTracks","trackIds":[)" + track + "]}")
                  .status,
              200u);
    auto load = decoded_message<schemas::ServerMessage>(socket, "player.load");
    ASSERT_EQ(load.value.index(), 1u);
    EXPECT_EQ(std::get<schemas::ServerMessage::Case2Payload>(load.value).track.title,
              "Night River");
    // The favourite flag of the track and the playlist count below depend on this.
    ASSERT_EQ(server.send("PUT", "/api/favorites/" + track).status, 204u);
    const auto created =
        server.send("POST", "/api/playlists", R"({"name":"Mix","trackIds":[)" + track + "]}");
    ASSERT_EQ(created.status, 201u);
    const auto detail = decode_json<schemas::PlaylistDetail>(created.body);
    // The test stops here on a bad reply, because the id read next is needed for the playlist
    // route.
    ASSERT_TRUE(detail) << detail.error().to_string();
    const std::string playlist = std::to_string(detail->playlist.id);

    const auto info = decoded_reply<schemas::ServerInfo>(server, "/api/info");
    EXPECT_EQ(info.trackCount, 4);
    EXPECT_EQ(info.sources.size(), 1u);
    EXPECT_EQ(decoded_reply<schemas::AlbumPage>(server, "/api/albums?sort=year&order=desc").total,
              2);
    EXPECT_EQ(decoded_reply<schemas::AlbumDetail>(server, "/api/albums/" + album).tracks.size(),
              2u);
    decoded_reply<std::vector<schemas::Album>>(server, "/api/albums/" + album + "/similar");
    const auto artists = decoded_reply<schemas::ArtistPage>(server, "/api/artists");
    // The artist detail route takes its id from the first item, so an empty page must end the
    // test.
    ASSERT_FALSE(artists.items.empty());
    decoded_reply<schemas::ArtistDetail>(server,
                                         "/api/artists/" + std::to_string(artists.items[0].id));
    const auto tracks = decoded_reply<schemas::TrackPage>(server, "/api/tracks?genre=Rock");
    EXPECT_EQ(tracks.total, 2);
    const auto one = decoded_reply<schemas::Track>(server, "/api/tracks/" + track);
    EXPECT_EQ(one.title, "Night River");
    EXPECT_TRUE(one.favorite);
    EXPECT_EQ(one.format.codec, "flac");
    EXPECT_FALSE(decoded_reply<std::vector<schemas::Genre>>(server, "/api/genres").empty());
    EXPECT_FALSE(decoded_reply<schemas::SearchResult>(server, "/api/search?q=Love").tracks.empty());
    EXPECT_FALSE(decoded_reply<schemas::Facets>(server, "/api/focus/facets").genres.empty());
    decoded_reply<schemas::FeedPage>(server, "/api/feed?page=0&lang=en");
    decoded_reply<std::vector<schemas::RecommendationSection>>(server,
                                                               "/api/recommendations?lang=en");
    for (const char* kind : {"most-played", "recently-played", "recently-added"})
        decoded_reply<std::vector<schemas::Track>>(server, std::string("/api/smart/") + kind);
    const auto playlists = decoded_reply<std::vector<schemas::Playlist>>(server, "/api/playlists");
    EXPECT_EQ(playlists.size(), 2u);  // "Mix" and the favourites
    EXPECT_EQ(
        decoded_reply<schemas::PlaylistDetail>(server, "/api/playlists/" + playlist).tracks.size(),
        1u);
    const auto zones = decoded_reply<std::vector<schemas::ZoneState>>(server, "/api/zones");
    // The only zone is the one registered by the socket, which stays open until the test ends.
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(decoded_reply<schemas::ZoneState>(server, "/api/zones/mac-test").currentTrack->title,
              "Night River");
    EXPECT_EQ(decoded_reply<schemas::Queue>(server, "/api/zones/mac-test/queue").items.size(), 1u);
    decoded_reply<std::map<std::string, AnyCodableValue>>(server, "/api/settings");
    decoded_reply<schemas::AdminStatus>(server, "/api/admin/status");
    decoded_reply<schemas::AlbumReviewPage>(server, "/api/admin/albums");
    decoded_reply<schemas::DuplicateReport>(server, "/api/admin/duplicates");

    // The error replies decode as the error body.
    for (const std::string target : {"/api/albums/99999", "/api/tracks/99999", "/api/zones/none",
                                     "/api/playlists/99999", "/api/albums/99999/credits"}) {
        // Passing 404 replaces the default expected status of 200, and the error text must not be
        // empty.
        EXPECT_FALSE(decoded_reply<schemas::ErrorBody>(server, target, 404).error.empty())
            << target;
    }
}

}  // namespace
}  // namespace quillet::kit
