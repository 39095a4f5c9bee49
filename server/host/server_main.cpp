#include "server/host/server_main.hpp"

#include <malloc.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>

#include "core/json/read_error.hpp"
#include "core/log/log.hpp"
#include "core/text/wire_texts.hpp"
#include "server/api/app_state.hpp"
#include "server/api/rescan_queue.hpp"
#include "server/api/router.hpp"
#include "server/catalogue/library.hpp"
#include "server/dnssd/host_name.hpp"
#include "server/enrichment/web_access.hpp"
#include "server/host/catalogue_health.hpp"
#include "server/host/config.hpp"
#include "server/host/data_folder_lock.hpp"
#include "server/host/descriptor_limit.hpp"
#include "server/host/nightly_task.hpp"
#include "server/host/parent_watch.hpp"
#include "server/host/scan_loop.hpp"
#include "server/host/seams.hpp"
#include "server/http/blocking_pool.hpp"
#include "server/http/http_server.hpp"
#include "server/zones/hub.hpp"

namespace quillet::host {

namespace {

constexpr auto watch_debounce = std::chrono::seconds(5);

int fatal(std::string_view message) {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::cerr << message << std::endl;
    return text::wire_fatal_exit_status;
}

std::string folder_list(const std::vector<std::string>& folders) {
    std::string out = "[";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0) out += ", ";
        out += json::quote_for_message(folders[i]);
    }
    return out + "]";
}

std::vector<std::int64_t> register_sources(catalogue::Library& library,
                                           const std::vector<std::string>& folders) {
    std::vector<std::int64_t> ids;
    for (const auto& folder : folders) {
        auto id = library.add_source(folder);
        if (id) {
            ids.push_back(*id);
        } else {
            log::get("quillet_server")
                ->error("cannot add source dir={} error={}", folder, id.error().message);
        }
    }
    return ids;
}

// A source of an earlier start whose folder is no longer configured is offline and never scanned.
void mark_unconfigured_offline(catalogue::Library& library, const std::vector<std::int64_t>& ids) {
    auto sources = library.sources();
    if (!sources) return;
    for (const auto& source : *sources) {
        if (std::ranges::find(ids, source.id) == ids.end()) {
            (void)library.set_source_online(source.id, false);
        }
    }
}

// The folder watch as the scan loop reaches it, from its own thread: empty until start-up has
// made it, and emptied again before the scan loop ends.
class WatchSlot {
  public:
    void set(std::unique_ptr<FolderWatch> watch) {
        std::lock_guard lock(mutex_);
        watch_ = std::move(watch);
    }
    void watch_again(const std::vector<std::string>& folders) {
        std::lock_guard lock(mutex_);
        if (watch_) watch_->watch_again(folders);
    }

  private:
    std::mutex mutex_;
    std::unique_ptr<FolderWatch> watch_;
};

// Serves until SIGINT or SIGTERM, then stops gracefully; `stopping` runs as the stop begins. The
// network threads run `io`; the calling thread is one of them.
void serve_until_signal(boost::asio::io_context& io, boost::asio::signal_set& signals,
                        http::HttpServer& server, std::shared_ptr<const http::Router> router,
                        const std::function<void()>& stopping) {
    server.serve(std::move(router));
    signals.async_wait([&](const boost::system::error_code&, int) {
        log::get("quillet_server")->info("shutting down");
        stopping();
        server.stop([&io] { io.stop(); });
    });
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < count; ++i)
        threads.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& thread : threads)
        thread.join();
}

// Requests over a large catalogue (the For You page, radio picks, similar albums) build and drop
// tens of megabytes each time. By default glibc hands such blocks back to the system as they are
// freed, and the next request takes a page fault on every page again: on a virtual machine that
// was a third of a For You page's time. Blocks up to 32 MiB now come from the heap, and up to
// 64 MiB of freed memory stays with the process for the next request.
void keep_freed_memory() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace

int run_server(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--print-openapi") {
            std::cout << api::openapi_json() << '\n' << std::flush;
            return 0;
        }
    }

    keep_freed_memory();
    log::init();
    const auto logger = log::get("quillet_server");
    // The host name comes from the `hostname` program, a process of its own: it runs once, beside
    // the opening of the catalogue, and its answer serves both the default server name and the
    // check of the Host header.
    std::shared_future<std::string> machine_name =
        std::async(std::launch::async, dnssd::host_name).share();
    bool named_after_host = false;
    auto read = read_config(process_environment(), [&named_after_host] {
        named_after_host = true;
        return std::string();
    });
    if (!read) return fatal(read.error());
    Config config = std::move(*read);
    if (auto raised = raise_descriptor_limit(); !raised) {
        logger->warn("cannot raise the open file limit error={}", raised.error());
    }

    std::unique_ptr<ParentWatch> parent_watch;
    if (config.exit_with_parent) parent_watch = std::make_unique<ParentWatch>(::getppid());

    // Taken before anything in the data folder is looked at, and held to the end.
    auto lock = DataFolderLock::take(config.data_dir);
    if (!lock) return fatal(lock.error());
    keep_earlier_catalogue_backups(config.data_dir, config.backups_dir(), local_time_stamp());

    auto opened = catalogue::Library::open(config.data_dir);
    if (!opened) {
        report_unopenable_catalogue(opened.error(), config.backups_dir());
        return fatal(fmt::format("cannot open library: {}", opened.error().text));
    }
    std::shared_ptr<catalogue::Library> library = std::move(*opened);

    auto server_id = library->server_id();
    if (!server_id) {
        return fatal(fmt::format("cannot read the server id: {}", server_id.error().message));
    }

    const std::vector<std::int64_t> source_ids = register_sources(*library, config.music_dirs);
    mark_unconfigured_offline(*library, source_ids);

    if (named_after_host) config.name = machine_name.get();

    auto hub = zones::Hub::create(library);

    // Declared before the tasks, so it is shut down after them; blocking work still running is
    // waited for.
    http::BlockingPool pool;
    auto queue = std::make_shared<api::RescanQueue>();
    WatchSlot watcher;
    ScanLoop scan_loop(
        queue,
        library_scan_work(
            library, [hub](std::string message) { hub->broadcast(std::move(message)); },
            [&watcher](std::vector<std::string> roots) { watcher.watch_again(roots); }),
        source_ids);
    queue->send(false);  // the first scan of every start is incremental

    if (auto watching =
            watch_folders(config.music_dirs, watch_debounce, [queue] { queue->send(false); })) {
        watcher.set(std::move(*watching));
    } else {
        logger->warn("file watching unavailable; nightly rescan only error={}", watching.error());
    }

    NightlyTask nightly(config.backups_dir(), config.nightly_hour, library, queue,
                        config.test_nightly_stamps);

    // From here a fatal error is reported at once, and the process ends once the first scan,
    // asked for above, has run to its end.
    const auto fatal_after_scan = [&scan_loop](std::string_view message) {
        const int status = fatal(message);
        scan_loop.finish();
        return status;
    };

    // The listener is bound once the catalogue, the zones and the background tasks are in place,
    // in the start-up's fixed order: a bad catalogue is reported before a taken port.
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(config.bind),
                                                  config.port);
    auto listening = http::ListeningSocket::open(endpoint);
    if (!listening) {
        return fatal_after_scan(
            fmt::format("cannot listen on {}: {}", config.address(config.port), listening.error()));
    }

    std::unique_ptr<boost::asio::io_context> io;
    try {
        io = std::make_unique<boost::asio::io_context>();
    } catch (const std::exception& e) {
        return fatal_after_scan(fmt::format("Failed building the Runtime: {}", e.what()));
    }
    const http::ServerOptions options{
        .hosts = {.machine_name = machine_name.get(), .allowed_names = config.allowed_hosts},
        .header_timeout = config.header_timeout,
        .body_timeout = config.body_timeout,
        .idle_timeout = config.idle_timeout,
    };
    auto bound = http::HttpServer::bind(*io, pool, std::move(*listening), options);
    if (!bound) {
        return fatal_after_scan(
            fmt::format("cannot listen on {}: {}", config.address(config.port), bound.error()));
    }
    http::HttpServer& server = **bound;
    const std::uint16_t port = server.local_endpoint().port();

    std::unique_ptr<Advertisement> advertisement;
    const bool bonjour = config.advertises();
    // The port actually bound is advertised: with port 0 the configured value would send every
    // client to a port nobody listens on.
    if (bonjour) advertisement = advertise(config.name, *server_id, port, config.mode);
    // Renderers fetch their audio from the port actually bound, as clients do.
    if (config.starts_upnp()) start_upnp(hub, port);

    // Installed before the listening line, so that a signal sent by whoever waits for that line
    // always means a graceful stop; kept to the end: a second signal during the stop has no
    // further effect.
    boost::asio::signal_set signals(*io, SIGINT, SIGTERM);

    // With port 0 the system picks the port; the line names the one actually bound.
    logger->info("quillet-server listening addr={} mode={} name={} data={} sources={} bonjour={}",
                 config.address(port), config.mode == model::ServerMode::nas ? "Nas" : "Local",
                 config.name, config.data_dir.string(), folder_list(config.music_dirs), bonjour);

    // Started only now: the check reads the whole catalogue, and start-up does not wait for it.
    const CatalogueCheck check(config.data_dir / catalogue::kCatalogueFileName,
                               config.backups_dir());

    api::AppState state{
        .name = config.name,
        .server_id = *server_id,
        .mode = config.mode,
        .library = library,
        .hub = hub,
        .rescan_tx = queue,
        .source_ids = source_ids,
        .web = std::make_shared<enrichment::WebAccess>(
            [] { return web_service_urls(process_environment()); }, enrichment::Clock::system()),
    };
    // A running scan ends at its next file or folder, while the HTTP server lets its requests
    // finish.
    serve_until_signal(*io, signals, server, api::router(std::move(state)),
                       [&scan_loop] { scan_loop.stop(); });
    // Handlers still running (past the grace time) are waited for here, while the runtime they
    // answer to still exists.
    pool.shutdown();

    advertisement.reset();
    watcher.set(nullptr);
    bound->reset();
    // Leaving: the nightly task stops waiting (a backup already running is finished first), the
    // scan loop ends once its scan, stopped above, has reached its next file or folder, then the
    // blocking pool finishes what it runs.
    return 0;
}

}  // namespace quillet::host
