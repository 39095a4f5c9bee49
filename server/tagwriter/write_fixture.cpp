/*
 * Makes test audio with sox and flac, inspects files with metaflac and flac, builds ID3 bytes,
 * finds the writer's temporary files and runs the helper program in a process of its own.
 * run_helper() waits for the end and gathers the output, while start_helper() returns at once and
 * leaves the child for the caller to wait for. Commands that pass through a shell have their paths
 * and arguments quoted first; start_helper() uses no shell.
 */
#include "server/tagwriter/write_fixture.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "server/scanner/rewrite_leftovers.hpp"

namespace quillet::tagwriter::testing {

using formats::testing::quote;
using formats::testing::run;

void noise_flac(const fs::path& path, int seconds) {
    const auto wav = path.string() + ".wav";
    run("sox -n -r 44100 -c 2 -b 16 " + quote(wav) + " synth " + std::to_string(seconds) +
        " whitenoise vol 0.5");
    run("flac -s -f -o " + quote(path.string()) + " " + quote(wav));
    fs::remove(wav);
}

std::string metaflac(const std::string& options, const fs::path& path) {
    return run("metaflac " + options + " " + quote(path.string()));
}

std::vector<int> block_types(const fs::path& path) {
    std::vector<int> types;
    std::istringstream lines(metaflac("--list", path));
    for (std::string line; std::getline(lines, line);) {
        // In a line such as "  type: 4 (VORBIS_COMMENT)" the number starts at offset 8, and
        // std::stoi stops at the blank behind it.
        if (line.starts_with("  type: ")) types.push_back(std::stoi(line.substr(8)));
    }
    return types;
}

bool decodes(const fs::path& path) {
    return std::system(("flac -t -s " + quote(path.string()) + " 2>/dev/null").c_str()) == 0;
}

Bytes id3_tag(std::size_t size) {
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    // The size goes out as four bytes of seven bits, highest first, and leaves out the 10-byte
    // header: 300 becomes 0, 0, 2, 44.
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
    }
    // The frame's own size is 6: the encoding byte 0 and the five letters.
    const Bytes frame{'T', 'I', 'T', '2', 0, 0, 0, 6, 0, 0, 0, 'H', 'e', 'l', 'l', 'o'};
    tag.insert(tag.end(), frame.begin(), frame.end());
    // The frame takes 16 bytes, so a `size` below 16 cuts it short.
    tag.resize(10 + size, 0);
    return tag;
}

Bytes cat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::vector<std::string> temp_files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(scanner::kRewriteTempPrefix)) names.push_back(name);
    }
    return names;
}

std::vector<std::string> temp_files_with_content(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& name : temp_files(folder)) {
        if (fs::file_size(folder / name) > 0) names.push_back(std::move(name));
    }
    return names;
}

void age_temp_files(const fs::path& folder) {
    // The extra minute puts the files clearly past the threshold instead of right on it.
    const auto past =
        std::chrono::file_clock::now() - scanner::kAbandonedAfter - std::chrono::minutes(1);
    for (const auto& name : temp_files(folder))
        fs::last_write_time(folder / name, past);
}

pid_t start_helper(const std::vector<std::string>& args) {
    std::vector<std::string> words{QUILLET_TAGWRITE_HELPER};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into `words`, which must stay unchanged until the child has called
    // execv.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // execv returns only when it fails; _exit then ends the child without running the exit
    // handlers it inherited from the test process.
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

Outcome run_helper(const std::vector<std::string>& args, bool as_nobody,
                   const std::vector<std::string>& wrapper) {
    std::string command;
    // exec replaces the shell, so pclose reports how the started program itself ended, a signal
    // included.
    command = "exec ";
    for (const auto& word : wrapper)
        command += quote(word) + " ";
    // Comes after the wrapper, which therefore keeps the user of the test process.
    if (as_nobody) command += "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    command += quote(QUILLET_TAGWRITE_HELPER);
    for (const auto& arg : args)
        command += " " + quote(arg);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, "cannot start the helper"};
    Outcome outcome;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        outcome.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    if (WIFSIGNALED(status)) {
        // A helper ended by SIGKILL (9) gives 137.
        outcome.status = 128 + WTERMSIG(status);
    } else {
        outcome.status = WEXITSTATUS(status);
    }
    if (!outcome.output.empty() && outcome.output.back() == '\n') outcome.output.pop_back();
    return outcome;
}

bool can_drop_privileges() {
    // The trial run of `true` shows that the switch works; without root it is not even tried.
    return ::geteuid() == 0 &&
           std::system("setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null") ==
               0;
}

}  // namespace quillet::tagwriter::testing

namespace quillet::tagwriter::testing {

// Also false when the switch to "nobody" fails, so the answer means something only where
// can_drop_privileges() holds.
bool nobody_can_read(const fs::path& path) {
    return std::system(("setpriv --reuid=nobody --regid=nogroup --clear-groups test -r " +
                        quote(path.string()))
                           .c_str()) == 0;
}

}  // namespace quillet::tagwriter::testing
