// The stream and cover art routes of the real quillet-server, asked with curl over loopback and
// checked with flac, metaflac, ffmpeg, ffprobe, b3sum and cmp.
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"

namespace quillet::streaming {
namespace {

using formats::testing::quote;
using formats::testing::run;
namespace fs = std::filesystem;

// One reply as curl saved it. The body stays in a file so that flac, cmp and ffprobe can read it
// by path.
struct Fetched {
    int status = 0;
    std::multimap<std::string, std::string> headers;  // names in lower case
    fs::path body;

    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? "<none>" : found->second;
    }
    // A body file that cannot be opened reads as an empty string, which is what the 416 cases
    // expect.
    std::string text() const {
        std::ifstream in(body, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// Tries the condition at once and then every 20 ms. The time limit is looked at only after a
// failed try, so a condition that is already true returns without sleeping and a slow one can run
// past ten seconds.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The tests share one server, one library and one set of audio files, because starting and
// scanning for each test would be slow. A test that spoils a file therefore needs one of its own,
// as `swapped.flac` is, and files written to `work` need names no other test uses.
class StreamHttpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        const fs::path music = *dir / "music";
        fs::create_directories(music);
        fs::create_directories(*dir / "work");

        formats::testing::make_image(*dir / "work" / "cover.png", 1500, 1000);
        formats::testing::make_flac(music / "song.flac", {.seconds = 3.0});
        // The seek point, tags, picture and padding give the normalised stream something to leave
        // out. The size check in the first test relies on these 8192 bytes of padding.
        run("metaflac --set-tag=TITLE=Song --set-tag=ARTIST=Someone --add-seekpoint=1s "
            "--import-picture-from=" +
            quote((*dir / "work" / "cover.png").string()) + " --add-padding=8192 " +
            quote((music / "song.flac").string()));

        // The source lies in `work`, outside the scanned folder, so only the ALAC file made from
        // it gets a row.
        formats::testing::make_wav(*dir / "work" / "src24.wav", {.bits = 24, .seconds = 3.0});
        // ffmpeg writes `moov` after `mdat` unless told otherwise, so the stream route has an atom
        // to move.
        run("ffmpeg -v error -y -i " + quote((*dir / "work" / "src24.wav").string()) +
            " -c:a alac " + quote((music / "song.m4a").string()));
        formats::testing::make_wav(music / "tone.wav", {.seconds = 1.0});
        formats::testing::make_flac(music / "swapped.flac", {.seconds = 1.0});
        formats::testing::make_wav(music / "long.wav", {.seconds = 240.0});

        // The server starts once the music is complete, so that its first scan finds every file
        // the tests ask for.
        server = new api::testing::ServerProcess(
            {.env = {{"QUILLET_BONJOUR", "0"}}, .music = {music}, .data_dir = *dir / "data"});
        if (!server->wait_listening()) throw std::runtime_error("no server: " + server->errors());
        wait_for_first_scan();
    }
    static void TearDownTestSuite() {
        // The server goes first, as its database and the files it serves lie under `dir`.
        delete server;
        delete dir;
    }

    static fs::path music_file(const std::string& name) { return *dir / "music" / name; }

    static std::string url(const std::string& path) { return server->base_url() + path; }

    // Both conditions are needed: "scanning" may also be false before the scan has begun, and a
    // track count above zero may show while it is still running.
    static void wait_for_first_scan() {
        ASSERT_TRUE(eventually([] {
            const std::string info = run("curl -s " + quote(url("/api/info")));
            return info.find("\"scanning\":false") != std::string::npos &&
                   info.find("\"trackCount\":0") == std::string::npos;
        }));
    }

    // How many of the server's open descriptors refer to `file`.
    static int descriptors_open_on(const fs::path& file) {
        int count = 0;
        // The links under /proc hold resolved paths, so the file's own path must be resolved
        // before the two can be compared.
        const auto target = fs::canonical(file);
        for (const auto& entry :
             fs::directory_iterator("/proc/" + std::to_string(server->pid()) + "/fd")) {
            // A descriptor may be closed between the listing and this read. The error then gives
            // an empty path, which matches nothing, instead of an exception.
            std::error_code ec;
            if (fs::read_symlink(entry.path(), ec) == target) ++count;
        }
        return count;
    }

    // The name goes into the statement unescaped, so it must hold no single quote. sqlite3 ends
    // its output with a newline, which would break the URLs built from the id.
    static std::string id_of(const std::string& file_name) {
        auto id = sql("SELECT id FROM tracks WHERE file_name = '" + file_name + "'");
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        EXPECT_FALSE(id.empty()) << file_name;
        return id;
    }

    // The server has the same database open. The timeout makes sqlite3 wait up to five seconds for
    // a lock instead of failing at once. A result keeps its final newline, so callers compare with
    // "34\n".
    static std::string sql(const std::string& statement) {
        return run("sqlite3 -cmd '.timeout 5000' " +
                   quote((*dir / "data" / "library.db").string()) + " " + quote(statement));
    }

    // GET with curl; `range` (when not empty) is sent as the Range header, byte for byte.
    static Fetched get(const std::string& path, const std::string& range = "") {
        // The number gives each reply its own files, so a test can hold several replies and
        // compare them later.
        static int counter = 0;
        Fetched out;
        out.body = *dir / "work" / ("body-" + std::to_string(++counter));
        const fs::path head = out.body.string() + ".head";
        run("curl -s -o " + quote(out.body.string()) + " -D " + quote(head.string()) +
            (range.empty() ? "" : " -H " + quote("Range: " + range)) + " " + quote(url(path)));
        std::ifstream in(head);
        std::string line;
        std::getline(in, line);
        // In "HTTP/1.1 206 Partial Content" the first space is at 8, so the three characters from
        // 9 give 206. With no reply the line is empty and stoi throws.
        out.status = std::stoi(line.substr(line.find(' ') + 1, 3));
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto colon = line.find(':');
            // The blank line that ends the head has no colon and is passed over.
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Skips the colon and the one space after it: in "Content-Length: 42" the colon is at
            // 14 and the value starts at 16.
            out.headers.emplace(name, line.substr(colon + 2));
        }
        return out;
    }

    // Static, because GoogleTest makes a new fixture object for each test while the server and its
    // folder must outlive them all.
    static inline formats::testing::TempDir* dir = nullptr;
    static inline api::testing::ServerProcess* server = nullptr;
};

TEST_F(StreamHttpTest, NormalisedFlacKeepsOnlyStreamInfoAndDecodesWithItsMd5) {
    const auto whole = get("/api/stream/" + id_of("song.flac"));
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("content-type"), "audio/flac");
    EXPECT_EQ(whole.header("accept-ranges"), "bytes");
    EXPECT_EQ(whole.header("content-range"), "<none>");
    EXPECT_EQ(whole.header("content-length"), std::to_string(fs::file_size(whole.body)));
    // Dropping the padding alone saves 8192 bytes, and the tags, seek table and picture must save
    // more.
    EXPECT_LT(fs::file_size(whole.body), fs::file_size(music_file("song.flac")) - 8192);

    // flac -t decodes every frame and checks the audio against STREAMINFO's MD5.
    fs::copy_file(whole.body, *dir / "work" / "normalised.flac");
    run("flac -t -s -w " + quote((*dir / "work" / "normalised.flac").string()));
    const auto blocks =
        run("metaflac --list " + quote((*dir / "work" / "normalised.flac").string()));
    EXPECT_NE(blocks.find("METADATA block #0\n  type: 0 (STREAMINFO)\n  is last: true"),
              std::string::npos)
        << blocks;
    EXPECT_EQ(blocks.find("METADATA block #1"), std::string::npos) << blocks;

    const auto original = get("/api/stream/" + id_of("song.flac") + "/original");
    ASSERT_EQ(original.status, 200);
    EXPECT_EQ(original.header("content-type"), "audio/flac");
    // The original view must still hold the tags, picture and padding that the normalised one
    // drops.
    run("cmp " + quote(original.body.string()) + " " + quote(music_file("song.flac").string()));
}

TEST_F(StreamHttpTest, AStoredStreamInfoOfTheWrongLengthIsReplacedByTheFilesOwn) {
    const std::string id = id_of("song.flac");
    // After this request the row matches the file's size and time, so the shortened STREAMINFO
    // below is the only reason left to read the layout again.
    ASSERT_EQ(get("/api/stream/" + id, "bytes=0-0").status, 206);  // the layout is current
    // Cuts the last byte of the MD5. Behind a block header that announces 34 bytes, a decoder
    // would take the first byte of the audio frames as part of the block.
    sql("UPDATE tracks SET stream_info = substr(stream_info, 1, 33) WHERE id = " + id);
    ASSERT_EQ(sql("SELECT length(stream_info) FROM tracks WHERE id = " + id), "33\n");

    const auto whole = get("/api/stream/" + id);
    ASSERT_EQ(whole.status, 200);
    fs::copy_file(whole.body, *dir / "work" / "mended.flac");
    run("flac -t -s -w " + quote((*dir / "work" / "mended.flac").string()));
    // The request itself repaired the row, so the tests that follow find `song.flac` as it was.
    EXPECT_EQ(sql("SELECT length(stream_info) FROM tracks WHERE id = " + id), "34\n");
}

TEST_F(StreamHttpTest, RangeHeadersGetTheirStatusContentRangeAndBytes) {
    const std::string path = "/api/stream/" + id_of("song.flac");
    const std::string stream = get(path).text();
    const auto total = stream.size();
    const std::string of_total = "/" + std::to_string(total);
    // `first` and `length` cut the expected body out of the whole stream: nothing for a 416,
    // everything where the header is ignored.
    struct Case {
        std::string range;
        int status;
        std::string content_range;
        std::size_t first;
        std::size_t length;
    };
    // The header built in memory is 42 bytes long, so 0-41 and 42- meet exactly where the file's
    // bytes begin. Of several ranges the first is answered, and an end past the stream is cut to
    // its last byte. A "bytes=" range that is malformed or cannot be met gives 416, while another
    // unit, a capital letter in the unit or a byte outside ASCII makes the server ignore the
    // header and send everything.
    const std::vector<Case> cases = {
        {"bytes=0-0", 206, "bytes 0-0" + of_total, 0, 1},
        {"bytes=0-41", 206, "bytes 0-41" + of_total, 0, 42},
        {"bytes=42-", 206, "bytes 42-" + std::to_string(total - 1) + of_total, 42, total - 42},
        {"bytes=0-99,200-299", 206, "bytes 0-99" + of_total, 0, 100},
        {"bytes=-500", 206,
         "bytes " + std::to_string(total - 500) + "-" + std::to_string(total - 1) + of_total,
         total - 500, 500},
        {"bytes=0-99999999", 206, "bytes 0-" + std::to_string(total - 1) + of_total, 0, total},
        {"bytes= 0-9 ", 206, "bytes 0-9" + of_total, 0, 10},
        {"bytes=-0", 416, "bytes */" + std::to_string(total), 0, 0},
        {"bytes=" + std::to_string(total) + "-", 416, "bytes */" + std::to_string(total), 0, 0},
        {"bytes=50-10", 416, "bytes */" + std::to_string(total), 0, 0},
        {"bytes=5", 416, "bytes */" + std::to_string(total), 0, 0},
        {"bytes=a-b", 416, "bytes */" + std::to_string(total), 0, 0},
        {"bytes=0 - 9", 416, "bytes */" + std::to_string(total), 0, 0},
        {"bytes=+-5", 416, "bytes */" + std::to_string(total), 0, 0},
        {"items=0-9", 200, "<none>", 0, total},
        {"Bytes=0-9", 200, "<none>", 0, total},
        {"bytes=0-9\xE9", 200, "<none>", 0, total},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const auto reply = get(path, c.range);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("content-range"), c.content_range);
        EXPECT_EQ(reply.header("content-length"), std::to_string(c.length));
        EXPECT_EQ(reply.text(), stream.substr(c.first, c.length));
        if (c.status == 416) {
            EXPECT_EQ(reply.header("content-type"), "<none>");
            EXPECT_EQ(reply.header("accept-ranges"), "<none>");
        }
    }
    EXPECT_EQ(get(path, "bytes=0-0").text(), "f");
}

TEST_F(StreamHttpTest, AlacComesWithItsMoovFirstAndDecodesToTheFilesAudio) {
    const std::string id = id_of("song.m4a");
    const auto stream = get("/api/stream/" + id);
    ASSERT_EQ(stream.status, 200);
    EXPECT_EQ(stream.header("content-type"), "audio/mp4");
    // Hashes the decoded samples, so that the different order of the atoms does not count. 32-bit
    // output holds the 24-bit audio without loss.
    const auto pcm = [](const fs::path& file) {
        return run("ffmpeg -v error -f mp4 -i " + quote(file.string()) +
                   " -f s32le - | b3sum --no-names");
    };
    EXPECT_EQ(pcm(stream.body), pcm(music_file("song.m4a")));
    // ffprobe's trace names the top-level atoms in file order.
    const auto trace = run("ffprobe -v trace " + quote(stream.body.string()) +
                           " 2>&1 | grep -o \"type:'\\(moov\\|mdat\\)'\" | head -2");
    EXPECT_EQ(trace, "type:'moov'\ntype:'mdat'\n");

    const auto original = get("/api/stream/" + id + "/original");
    EXPECT_EQ(original.header("content-type"), "audio/mp4");
    run("cmp " + quote(original.body.string()) + " " + quote(music_file("song.m4a").string()));
}

TEST_F(StreamHttpTest, WavIsServedAsItIsAndUnknownTracksAre404) {
    const auto wav = get("/api/stream/" + id_of("tone.wav"));
    EXPECT_EQ(wav.status, 200);
    EXPECT_EQ(wav.header("content-type"), "audio/wav");
    run("cmp " + quote(wav.body.string()) + " " + quote(music_file("tone.wav").string()));

    // A HEAD request must report the length of the whole file though no body follows.
    const auto head = run("curl -s -I " + quote(url("/api/stream/" + id_of("tone.wav"))));
    EXPECT_NE(head.find("HTTP/1.1 200"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(fs::file_size(music_file("tone.wav")))),
              std::string::npos)
        << head;

    // A well-formed id without a row is 404, while "abc" below is not an id at all and gives 400.
    const auto missing = get("/api/stream/987654");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.header("content-type"), "application/json");
    EXPECT_EQ(missing.text(), R"({"error":"track not found"})");
    EXPECT_EQ(get("/api/stream/abc").status, 400);
}

// Opens a connection, asks for the whole file and reads only its start.
int start_reading(int port, const std::string& path) {
    // A plain socket lets the test stop reading and still hold the connection open, which curl
    // would not. The caller owns the descriptor and must close it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    char buffer[4096];
    std::size_t got = 0;
    // This much proves that the body is on its way and leaves nearly all of a 40 MB file unsent. A
    // closed or failed connection ends the loop early, and the check below reports it.
    while (got < 100000) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    EXPECT_GE(got, 100000u);
    return fd;
}

// A catalogued FLAC file replaced by a link to a file of secrets: neither view sends the secrets,
// before a rescan or after it (which fails to read the link and leaves the row in place).
TEST_F(StreamHttpTest, AFileSwappedForALinkIsNotServed) {
    const std::string id = id_of("swapped.flac");
    // The file is served before the swap, so the refusals below can only come from the swap.
    ASSERT_EQ(get("/api/stream/" + id + "/original").status, 200);
    const fs::path secret = *dir / "work" / "secret";
    {
        std::ofstream out(secret);
        for (int i = 0; i < 1000; ++i)
            out << "root:$6$secret-hash:19000:0:99999:7:::\n";
    }
    fs::remove(music_file("swapped.flac"));
    fs::create_symlink(secret, music_file("swapped.flac"));

    // Asks for both views, since only the normalised one goes on to read a FLAC layout. Each line
    // of the linked file contains "secret", so a leaked line would show in the reply.
    const auto refused = [&](const std::string& when) {
        for (const auto* suffix : {"/original", ""}) {
            const Fetched got = get("/api/stream/" + id + suffix);
            EXPECT_EQ(got.status, 410) << when << suffix;
            EXPECT_NE(got.text().find("the file changed since the last scan; rescan the library"),
                      std::string::npos)
                << when << suffix << ": " << got.text();
            EXPECT_EQ(got.text().find("secret"), std::string::npos) << when << suffix;
        }
    };
    refused("before a rescan");
    EXPECT_TRUE(server->wait_for_log("refusing a file that is not the catalogued one"));

    ASSERT_EQ(run("curl -s -o /dev/null -w '%{http_code}' -X POST " +
                  quote(url("/api/library/rescan?full=true"))),
              "202");
    // The 202 only says that the rescan was accepted. The failed count shows that it reached the
    // link, and the null scan that it has finished.
    ASSERT_TRUE(eventually([] {
        const std::string status = run("curl -s " + quote(url("/api/admin/status")));
        return status.find("\"failed\":1") != std::string::npos &&
               status.find("\"scan\":null") != std::string::npos;
    }));
    refused("after a rescan");
}

TEST_F(StreamHttpTest, AClientThatLeavesMidStreamFreesTheFile) {
    const auto file = music_file("long.wav");
    // The file must be far larger than the socket buffers, or the server could send it all and
    // close it before the descriptors are counted.
    ASSERT_GT(fs::file_size(file), 40'000'000u);
    const std::string id = id_of("long.wav");
    EXPECT_EQ(descriptors_open_on(file), 0);
    std::vector<int> clients;
    for (const auto* suffix : {"", "/original", ""})
        clients.push_back(start_reading(server->port(), "/api/stream/" + id + suffix));
    // The body is pulled as the client reads, so the file stays open while they wait.
    EXPECT_EQ(descriptors_open_on(file), 3);
    // The server learns of the closed connections in its own time, so the count is polled rather
    // than checked once.
    for (const int fd : clients)
        ::close(fd);
    EXPECT_TRUE(eventually([&] { return descriptors_open_on(file) == 0; }))
        << descriptors_open_on(file) << " descriptors still open";
    // The server goes on serving.
    EXPECT_EQ(get("/api/stream/" + id, "bytes=0-3").text(), "RIFF");
}

TEST_F(StreamHttpTest, CoverArtComesFromTheStoredRenditions) {
    // The artwork's name is the first 32 hex digits of the BLAKE3 hash of the picture's bytes,
    // which metaflac embeds unchanged.
    const std::string hash =
        run("b3sum --no-names " + quote((*dir / "work" / "cover.png").string())).substr(0, 32);
    const auto probe = [](const fs::path& file) {
        return run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                   quote(file.string()));
    };
    struct Case {
        std::string query;
        std::string dimensions;
    };
    // The 1500x1000 cover is stored at widths of 300, 600 and 1200. A size picks the next width
    // that is large enough, so 601 gives 1200; 5000 is beyond them all and gets the largest, and
    // no size means 600.
    for (const auto& [query, dimensions] : std::vector<Case>{{"", "mjpeg,600,400\n"},
                                                             {"?size=1", "mjpeg,300,200\n"},
                                                             {"?size=601", "mjpeg,1200,800\n"},
                                                             {"?size=5000", "mjpeg,1200,800\n"}}) {
        SCOPED_TRACE(query);
        const auto reply = get("/api/artwork/" + hash + query);
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("content-type"), "image/jpeg");
        EXPECT_EQ(reply.header("cache-control"), "public, max-age=31536000, immutable");
        EXPECT_EQ(reply.headers.size(), 3u);  // and Content-Length
        EXPECT_EQ(probe(reply.body), dimensions);
    }

    std::string upper = hash;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // One digit short, one too many, a letter that is not hex, upper case, a well-formed hash that
    // is not stored, and an encoded path out of the folder: all get the same 404.
    for (const auto& bad : {hash.substr(1), hash + "0", hash.substr(1) + "z", upper,
                            std::string(32, '0'), std::string("..%2F..%2Flibrary.db")}) {
        const auto reply = get("/api/artwork/" + bad);
        EXPECT_EQ(reply.status, 404) << bad;
        EXPECT_EQ(reply.text(), R"({"error":"artwork not found"})");
    }
    // A size that is not an unsigned number is an error of the request and does not fall back to
    // the default.
    const auto negative = get("/api/artwork/" + hash + "?size=-600");
    EXPECT_EQ(negative.status, 400);
    EXPECT_EQ(negative.text(),
              "Failed to deserialize query string: size: invalid digit found in string");
}

}  // namespace
}  // namespace quillet::streaming
