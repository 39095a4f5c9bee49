/*
 * Builds throwaway audio and picture files by driving command-line tools through the shell, and
 * takes measurements to compare the library's results with. Each tool is started through run,
 * which turns a failure into an exception, and paths are passed through quote before they enter a
 * command.
 */
#include "formats/audio_fixture.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

namespace quillet::formats::testing {

TempDir::TempDir() {
    const char* root = std::getenv("QUILLET_TEST_TMP");
    const std::filesystem::path base = root ? root : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::random_device random;
    for (;;) {
        path_ = base / ("library-" + std::to_string(random()));
        // create_directory returns false when the folder already exists, so a number that is taken
        // leads to another draw; other errors throw.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code overload does not throw on a failed removal, which in a destructor would end
    // the process.
    std::filesystem::remove_all(path_, error);
}

std::string quote(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the text is closed, an escaped quote
            // added, and the quoting reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string run(const std::string& command) {
    // Error output joins the returned text, so that the exception can show it.
    const std::string full = command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // A tool killed by a signal has no exit status, so WIFEXITED is tested before WEXITSTATUS is
    // read.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("command failed: " + command + "\n" + output);
    }
    return output;
}

std::string python(const std::string& script) {
    return run("/usr/bin/python3 -c " + quote(script));
}

std::map<std::string, std::string> ffprobe(const std::string& entries,
                                           const std::filesystem::path& path) {
    const std::string out = run("ffprobe -v error -select_streams a:0 -show_entries " + entries +
                                " -of default=noprint_wrappers=1 " + quote(path.string()));
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        // Splits at the first equals sign, so a value may contain more of them; a repeated key
        // keeps its last value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::string b3sum_identity(const std::filesystem::path& raw, std::uint64_t total_samples) {
    const std::string preimage = raw.string() + ".preimage";
    // Both numbers are packed as little-endian 64-bit integers. Short input appears twice: 100 raw
    // bytes give 16 + 16 + 100 + 100 = 232. The max matters because Python counts a negative start
    // from the end: for 200000 bytes it would be -62144 and drop most of the tail.
    python(
        "import struct\n"
        "raw = open(" +
        quote(raw.string()) +
        ", 'rb').read()\n"
        "n = len(raw)\n"
        "pre = b'quillet-audio-v1' + struct.pack('<QQ', " +
        std::to_string(total_samples) +
        ", n)\n"
        "pre += raw[:262144] + raw[max(0, n - 262144):]\n"
        "open(" +
        quote(preimage) + ", 'wb').write(pre)\n");
    // Keeps 32 hex digits, the first 16 bytes of the digest.
    const std::string digest = run("b3sum --no-names " + quote(preimage)).substr(0, 32);
    std::filesystem::remove(preimage);
    return digest;
}

std::uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        // The counter covers the whole process, so callers subtract two readings; 0 means that it
        // could not be read.
        if (key == "rchar:") return value;
    }
    return 0;
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void make_wav(const std::filesystem::path& path, const Audio& audio) {
    run("sox -R -n -r " + std::to_string(audio.rate) + " -b " + std::to_string(audio.bits) +
        " -c " + std::to_string(audio.channels) + " -e signed-integer " + quote(path.string()) +
        " synth " + std::to_string(audio.seconds) + " sine 440 sine 660 vol 0.5");
}

void make_flac(const std::filesystem::path& path, const Audio& audio,
               const std::string& flac_options) {
    const auto wav = std::filesystem::path(path.string() + ".src.wav");
    make_wav(wav, audio);
    // The options are deliberately left unquoted so that "-b 1152" reaches flac as two arguments.
    run("flac -s -f " + flac_options + " -o " + quote(path.string()) + " " + quote(wav.string()));
    std::filesystem::remove(wav);
}

void make_image(const std::filesystem::path& path, int width, int height) {
    // The test source has no end of its own, so -frames:v 1 is what stops ffmpeg after one
    // picture.
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
        std::to_string(height) + " -frames:v 1 " + quote(path.string()));
}

}  // namespace quillet::formats::testing
