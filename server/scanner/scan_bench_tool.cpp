// Scans one music folder into the catalogue of a data folder, once per mode named on the command
// line, and prints one line of figures per scan. Used by bench/scanner to time whole scans.
//
//   quillet_scan_bench DATA_FOLDER MUSIC_FOLDER MODE...
//
// MODE is "full" for a full scan; anything else ("first", "quick", "rowwise") is a quick scan,
// named so in the output.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "core/log/log.hpp"
#include "server/catalogue/library.hpp"
#include "server/scanner/source_scan.hpp"

namespace {

// Processor time, user and system, of the calling thread or of the whole process, in ms.
double cpu_ms(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER MUSIC_FOLDER quick|full...\n", argv[0]);
        return 2;
    }
    quillet::log::init();
    auto library = quillet::catalogue::Library::open(argv[1]);
    if (!library) {
        std::fprintf(stderr, "%s\n", library.error().text.c_str());
        return 1;
    }
    auto source = (*library)->add_source(argv[2]);
    if (!source) {
        std::fprintf(stderr, "%s\n", source.error().message.c_str());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string_view mode = argv[i];
        const auto started = std::chrono::steady_clock::now();
        const double process_before = cpu_ms(RUSAGE_SELF);
        const double writer_before = cpu_ms(RUSAGE_THREAD);
        // "rowwise" is a quick scan that writes row by row even into a source without rows.
        auto report = quillet::scanner::scan_source(**library, *source, mode == "full", {},
                                                    {.hold_first_scan_upkeep = mode != "rowwise"});
        const std::chrono::duration<double, std::milli> wall =
            std::chrono::steady_clock::now() - started;
        const double writer_cpu = cpu_ms(RUSAGE_THREAD) - writer_before;
        const double process_cpu = cpu_ms(RUSAGE_SELF) - process_before;
        if (!report) {
            std::fprintf(stderr, "scan failed: %s\n", report.error().message.c_str());
            return 1;
        }
        std::printf(
            "scan mode=%s wall_ms=%.1f cpu_ms=%.1f writer_cpu_ms=%.1f duration_ms=%lld files=%lld "
            "added=%lld updated=%lld moved=%lld missing=%lld failed=%lld\n",
            argv[i], wall.count(), process_cpu, writer_cpu,
            static_cast<long long>(report->durationMs), static_cast<long long>(report->filesSeen),
            static_cast<long long>(report->added), static_cast<long long>(report->updated),
            static_cast<long long>(report->moved), static_cast<long long>(report->missing),
            static_cast<long long>(report->failed));
        std::fflush(stdout);
    }
    return 0;
}
