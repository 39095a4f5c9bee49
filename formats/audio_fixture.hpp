#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Builders of real audio and picture files for tests and benchmarks. They run Debian's
// flac, metaflac, sox, ffmpeg and python3 (with mutagen); a failing tool throws.
namespace quillet::formats::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under $QUILLET_TEST_TMP (or the system's temporary folder), removed with
// everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Runs a shell command; throws with its output when it exits non-zero. Returns its stdout.
std::string run(const std::string& command);

// Quotes a text for the shell.
std::string quote(std::string_view text);

// Runs a python3 script with Debian's interpreter (the one that has mutagen).
std::string python(const std::string& script);

// ffprobe's values for `-show_entries ENTRIES` of the first audio stream, by key.
std::map<std::string, std::string> ffprobe(const std::string& entries,
                                           const std::filesystem::path& path);

// The audio identity of raw audio bytes, computed independently: python3 builds the documented
// preimage (context text, sample count, length, first and last 256 KiB) and b3sum hashes it.
std::string b3sum_identity(const std::filesystem::path& raw, std::uint64_t total_samples);

Bytes read_file(const std::filesystem::path& path);
// The bytes this process has read from files and sockets so far (rchar of /proc/self/io).
std::uint64_t bytes_read_so_far();
void write_file(const std::filesystem::path& path, const Bytes& bytes);

struct Audio {
    int rate = 44100;
    int bits = 16;
    int channels = 2;
    double seconds = 1.0;
};

// A WAV file of a sine tone (sox).
void make_wav(const std::filesystem::path& path, const Audio& audio);
// A FLAC file of a sine tone (sox, then flac with the given extra options).
void make_flac(const std::filesystem::path& path, const Audio& audio,
               const std::string& flac_options = "");
// A test-pattern picture (ffmpeg); the extension picks the format.
void make_image(const std::filesystem::path& path, int width, int height);

}  // namespace quillet::formats::testing
