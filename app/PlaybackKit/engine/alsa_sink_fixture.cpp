#include "app/PlaybackKit/engine/alsa_sink_fixture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace quillet::playback::testing {

namespace {

std::vector<long> threadIds() {
    std::vector<long> ids;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored))
        ids.push_back(std::stol(task.path().filename().string()));
    std::ranges::sort(ids);
    return ids;
}

}  // namespace

ThreadsStartedMeanwhile::ThreadsStartedMeanwhile() : before_(threadIds()) {}

void ThreadsStartedMeanwhile::await() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline &&
           !std::ranges::includes(before_, threadIds()))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

AlsaSink::AlsaSink(const std::filesystem::path& dir, std::optional<int> fixedRate,
                   std::optional<std::string> defaultPcm, double speed)
    : fifo_(dir / "capture.fifo"), bytesPerSecond_(speed * 48000 * 2 * sizeof(float)) {
    std::filesystem::create_directories(dir);
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const std::filesystem::path config = dir / "asound.conf";
    std::ofstream out(config);
    if (defaultPcm) {
        out << "pcm.!default " << *defaultPcm << "\n";
    } else {
        out << "pcm.!default { type plug; slave { pcm \"capture\"";
        if (fixedRate) out << "; rate " << *fixedRate;
        out << " } }\n";
    }
    out << "pcm.capture { type file; slave.pcm \"sink\"; file \"" << fifo_.string()
        << "\"; format \"raw\" }\n"
        << "pcm.sink { type null }\n";
    out.close();
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    reader_ = std::thread([this] { read(); });
}

AlsaSink::~AlsaSink() {
    stopping_ = true;
    // A reader waiting for a writer to open the pipe is released by opening it here.
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    reader_.join();
    threads_.await();
    ::unsetenv("ALSA_CONFIG_PATH");
}

std::vector<float> AlsaSink::captured() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writerOpen_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(mutex_);
    return samples_;
}

void AlsaSink::hangUp() {
    hangUp_ = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writerOpen_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Paced as a device plays: each read is held for as long as its bytes last at `speed`, counted
// from the end of the previous read's time, or from its own arrival when the reader had to wait
// for it. Time spent waiting (for a writer, or for data: the engine starting, a paused stream, a
// loaded machine) is never made up by reading at once whatever the writer has: paced from the
// sink's making instead, a slow start let seconds of audio through in a few milliseconds, a
// whole track between two of the engine's ticks.
void AlsaSink::read() {
    auto due = std::chrono::steady_clock::now();
    std::vector<char> pending;
    char buffer[16384];
    while (!stopping_) {
        const int fd = ::open(fifo_.c_str(), O_RDONLY);  // waits for the next writer
        if (fd < 0) return;
        writerOpen_ = true;
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;  // the writer closed the pipe: its stream ended
            if (hangUp_) {
                ::close(fd);
                writerOpen_ = false;
                return;
            }
            pending.insert(pending.end(), buffer, buffer + got);
            const std::size_t whole = pending.size() / sizeof(float);
            {
                std::lock_guard lock(mutex_);
                const std::size_t at = samples_.size();
                samples_.resize(at + whole);
                std::memcpy(samples_.data() + at, pending.data(), whole * sizeof(float));
            }
            pending.erase(pending.begin(),
                          pending.begin() + static_cast<std::ptrdiff_t>(whole * sizeof(float)));
            due = std::max(due, std::chrono::steady_clock::now()) +
                  std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::duration<double>(static_cast<double>(got) / bytesPerSecond_));
            std::this_thread::sleep_until(due);
        }
        ::close(fd);
        writerOpen_ = false;
    }
}

namespace {

// A file of raw 32-bit floats, as the sinks write what they played.
std::vector<float> readFloats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The plugin is built beside the engine's tests; other programs are told where (by ctest).
std::filesystem::path delayPlugin() {
    if (const char* named = std::getenv("QUILLET_ALSA_DELAY_PLUGIN"); named && *named) return named;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() /
           "libasound_module_pcm_quillet_delay.so";
}

}  // namespace

AlsaDelaySink::AlsaDelaySink(const std::filesystem::path& dir, std::optional<int> fixedRate,
                             bool pauses, double speed, double delayAhead)
    : capture_(dir / "played.raw"), freezeFile_(dir / "frozen"), noStartFile_(dir / "nostart") {
    std::filesystem::create_directories(dir);
    const std::filesystem::path plugin = delayPlugin();
    if (!std::filesystem::exists(plugin)) throw std::runtime_error("no " + plugin.string());
    const std::filesystem::path config = dir / "asound.conf";
    std::ofstream out(config);
    out << "pcm_type.quillet_delay { lib \"" << plugin.string() << "\" }\n"
        << "pcm.!default { type plug; slave { pcm \"card\"";
    if (fixedRate) out << "; rate " << *fixedRate;
    out << " } }\n"
        << "pcm.card { type quillet_delay; file \"" << capture_.string() << "\"; speed " << speed
        << "; pause " << (pauses ? "true" : "false") << "; freeze \"" << freezeFile_.string()
        << "\"; nostart \"" << noStartFile_.string() << "\"; ahead " << delayAhead << " }\n";
    out.close();
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
}

// Thawed first: a test that ends while the device hangs leaves no helper waiting on it.
AlsaDelaySink::~AlsaDelaySink() {
    thaw();
    threads_.await();
    ::unsetenv("ALSA_CONFIG_PATH");
}

std::vector<float> AlsaDelaySink::played() const {
    return readFloats(capture_);
}

void AlsaDelaySink::freeze() {
    std::ofstream(freezeFile_).close();
}

void AlsaDelaySink::thaw() {
    std::error_code ignored;
    std::filesystem::remove(freezeFile_, ignored);
}

void AlsaDelaySink::failStarts(bool on) {
    if (on) {
        std::ofstream(noStartFile_).close();
    } else {
        std::error_code ignored;
        std::filesystem::remove(noStartFile_, ignored);
    }
}

namespace {

bool answers(const std::filesystem::path& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Starts `arguments` (the program looked up on the PATH) with this process's environment, less
// its session bus, and `variables` in place of those of the same names; its output (its errors too
// when `errorsToo`) goes into `output`. It ends with the test process, however that ends. -1 when
// the fork failed. The environment is made before the fork: the child calls only what is safe
// there.
pid_t startChild(const char* const* arguments, std::vector<std::string> variables,
                 const std::string& output, bool errorsToo) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(variables.begin(), variables.end(),
                                          [&](const auto& v) { return v.starts_with(name); });
        if (!replaced && name != "DBUS_SESSION_BUS_ADDRESS=") variables.emplace_back(text);
    }
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) ::_exit(1);
        ::dup2(out, 1);
        if (errorsToo) ::dup2(out, 2);
        ::execvpe(arguments[0], const_cast<char* const*>(arguments), environment.data());
        ::_exit(127);
    }
    return child;
}

// Sends `signal` to a child of `startChild` and waits for it to end: five seconds, then it is
// killed.
void endChild(pid_t child, int signal) {
    ::kill(child, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

PulseAudioSink::PulseAudioSink(const std::filesystem::path& dir) : dir_(dir) {
    namespace fs = std::filesystem;
    for (const char* sub : {"state", "home"}) {
        fs::create_directories(dir / sub);
        fs::permissions(dir / sub, fs::perms::owner_all);
    }
    // The socket's path must fit a Unix socket address (107 bytes), which a test folder deep in a
    // build tree may not: the runtime folder that holds it is a short one of its own.
    std::string runtime = (fs::temp_directory_path() / "quillet-pulse-XXXXXX").string();
    if (::mkdtemp(runtime.data()) == nullptr) {
        failure_ = "cannot make the daemon's runtime folder";
        return;
    }
    runtime_ = runtime;
    const fs::path socketPath = runtime_ / "native";
    std::ofstream(dir / "default.pa")
        << "load-module module-native-protocol-unix socket=" << socketPath.string()
        << " auth-anonymous=1\n"
        << "load-module module-null-sink sink_name=quillet_null format=float32le rate=44100 "
           "channels=2 norewinds=1\n"
        << "set-default-sink quillet_null\n";
    // The clients of this process (the ALSA plugin, the recorder) never start a daemon of their
    // own, and hand audio over through the socket rather than in shared memory: the daemon, when
    // it passes a client's memfd block on to a recorder, cannot send it as such, and aborts once
    // the playing client goes (a fault of the daemon itself); POSIX shared memory needs a /dev/shm,
    // which a container may not have.
    std::ofstream(dir / "client.conf") << "autospawn = no\nenable-shm = no\n";
    std::ofstream(dir / "asound.conf")
        << "pcm.!default { type pulse; server \"unix:" << socketPath.string() << "\" }\n";
    ::setenv("PULSE_CLIENTCONFIG", (dir / "client.conf").c_str(), 1);
    ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);

    const std::string script = (dir / "default.pa").string();
    const std::string log = (dir / "daemon.log").string();
    const char* arguments[] = {"pulseaudio",
                               "--daemonize=no",
                               "-n",
                               "-F",
                               script.c_str(),
                               "--use-pid-file=no",
                               "--exit-idle-time=-1",
                               "--log-target=stderr",
                               nullptr};
    pid_ = startChild(arguments,
                      {
                          "XDG_RUNTIME_DIR=" + runtime_.string(),
                          "PULSE_RUNTIME_PATH=" + runtime_.string(),
                          "PULSE_STATE_PATH=" + (dir / "state").string(),
                          "HOME=" + (dir / "home").string(),
                      },
                      log, true);
    if (pid_ < 0) {
        failure_ = "fork failed";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answers(socketPath)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            failure_ = "pulseaudio ended at once (is it installed?): " + readFile(log);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            failure_ = "pulseaudio never answered: " + readFile(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PulseAudioSink::~PulseAudioSink() {
    if (recorder_ > 0) stopRecording();
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);
        endChild(pid_, SIGTERM);
    }
    threads_.await();
    ::unsetenv("ALSA_CONFIG_PATH");
    ::unsetenv("PULSE_CLIENTCONFIG");
    if (!runtime_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
}

void PulseAudioSink::hang() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void PulseAudioSink::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

bool PulseAudioSink::startRecording() {
    if (pid_ <= 0 || recorder_ > 0) return false;
    const std::string file = (dir_ / "monitor.raw").string();
    const char* arguments[] = {"parec",
                               "--device=quillet_null.monitor",
                               "--format=float32le",
                               "--rate=44100",
                               "--channels=2",
                               "--raw",
                               "--latency-msec=20",
                               nullptr};
    recorder_ =
        startChild(arguments, {"PULSE_SERVER=unix:" + (runtime_ / "native").string()}, file, false);
    if (recorder_ < 0) return false;
    // Recording once its first bytes (the sink's silence) arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ignored;
    while (std::filesystem::file_size(file, ignored) == 0 || ignored) {
        int status = 0;
        if (::waitpid(recorder_, &status, WNOHANG) == recorder_ ||
            std::chrono::steady_clock::now() > deadline) {
            stopRecording();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<float> PulseAudioSink::stopRecording() {
    if (recorder_ <= 0) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    endChild(recorder_, SIGINT);
    recorder_ = -1;
    return readFloats(dir_ / "monitor.raw");
}

std::vector<float> audibleFrames(const std::vector<float>& samples) {
    std::vector<float> audible;
    audible.reserve(samples.size());
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] == 0.0f && samples[i + 1] == 0.0f) continue;
        audible.push_back(samples[i]);
        audible.push_back(samples[i + 1]);
    }
    return audible;
}

}  // namespace quillet::playback::testing
