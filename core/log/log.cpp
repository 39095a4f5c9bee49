#include "core/log/log.hpp"

#include <mutex>
#include <string>

#include <spdlog/cfg/env.h>
#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace quillet::log {

namespace {

constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%e %l %n: %v";

// Every area logs through this one sink, so lines of different areas go through one lock and come
// out whole. Setting the pattern on spdlog's registry first means each logger that the registry
// initializes gets it, with no moment of a default pattern on the shared sink.
const std::shared_ptr<spdlog::sinks::sink>& shared_sink() {
    static const std::shared_ptr<spdlog::sinks::sink> sink = [] {
        spdlog::set_pattern(kPattern);
        return std::make_shared<spdlog::sinks::stdout_sink_mt>();
    }();
    return sink;
}

}  // namespace

void init() {
    shared_sink();
    spdlog::cfg::load_env_levels();
}

void set_levels(std::string_view levels) {
    spdlog::cfg::helpers::load_levels(std::string(levels));
}

std::shared_ptr<spdlog::logger> get(std::string_view area) {
    // spdlog's registry refuses a second logger of the same name, so looking up and creating must
    // not interleave between threads.
    static std::mutex creating;
    const std::string name(area);
    std::lock_guard lock(creating);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
    // Applies the pattern and the level that SPDLOG_LEVEL names for this area, and registers it.
    spdlog::initialize_logger(logger);
    return logger;
}

}  // namespace quillet::log
