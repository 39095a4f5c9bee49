#include "server/api/ws_session.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <random>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "core/log/log.hpp"
#include "model/ws_message_reader.hpp"
#include "model/ws_message_writer.hpp"
#include "server/api/ws_bounds.hpp"
#include "server/api/ws_handle.hpp"
#include "server/api/ws_player.hpp"
#include "server/http/on_pool.hpp"
#include "server/http/ws_upgrade.hpp"

namespace quillet::api::ws {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace sm = model::server_message;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t max_message = 64 * 1024 * 1024;
constexpr std::uint32_t api_version = 1;

std::atomic<std::uint64_t> next_connection{1};

using Request = bhttp::request<bhttp::string_body>;

std::string text_of(const model::ServerMessage& message) {
    return model::write_server_message(message);
}

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(beast::tcp_stream stream, std::shared_ptr<zones::Hub> hub, http::BlockingPool& pool)
        : ws_(std::move(stream)),
          hub_(std::move(hub)),
          pool_(pool),
          connection_(next_connection.fetch_add(1)),
          writer_wake_(ws_.get_executor(), 1),
          reply_written_(ws_.get_executor()) {}

    // The session lives as long as this coroutine (its frame holds `self`).
    static asio::awaitable<void> start(std::shared_ptr<Session> self, Request request) {
        co_await self->run(std::move(request));
    }

  private:
    asio::awaitable<void> run(Request request) {
        beast::get_lowest_layer(ws_).expires_never();
        ws_.read_message_max(max_message);
        ws_.set_option(
            websocket::stream_base::timeout{.handshake_timeout = std::chrono::seconds(30),
                                            .idle_timeout = websocket::stream_base::none(),
                                            .keep_alive_pings = false});
        auto [accepted] = co_await ws_.async_accept(request, use_tuple);
        if (accepted) co_return;

        // Subscribe before reading the zones, so that no change after the greeting is missed.
        // A queue wakes the session only when a message arrives in it empty, so at most one wake
        // per queue is on its way to the strand; there the one-slot channel folds them into one.
        std::weak_ptr<Session> weak = weak_from_this();
        auto wake = [weak, executor = ws_.get_executor()] {
            asio::post(executor, [weak] {
                if (auto self = weak.lock()) self->wake_writer();
            });
        };
        player_ = std::make_shared<SessionPlayer>(wake);
        subscription_ = hub_->channel().subscribe(wake);

        auto read_zones = [hub = hub_] {
            try {
                return hub->zone_states();
            } catch (...) {
                return std::vector<model::ZoneState>{};
            }
        };
        auto zones = co_await http::on_pool(pool_, std::move(read_zones));
        const std::string hello = text_of(sm::ServerHello{api_version, std::move(zones)});
        auto [greeted, n] = co_await ws_.async_write(asio::buffer(hello), use_tuple);
        if (greeted) co_return;

        asio::co_spawn(ws_.get_executor(), write_loop(shared_from_this()), asio::detached);
        co_await read_loop();

        // The writer may be stuck on a client that stopped reading: closing the socket ends it.
        closed_ = true;
        writer_wake_.close();
        // The hub may still hold this player (under a player id that a later hello replaced).
        player_->queue().close();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        if (player_id_) {
            auto unregister = [hub = hub_, id = *player_id_, connection = connection_] {
                try {
                    hub->unregister_player(id, connection);
                } catch (...) {
                }
                return true;
            };
            co_await http::on_pool(pool_, std::move(unregister));
        }
    }

    asio::awaitable<void> read_loop() {
        for (;;) {
            beast::flat_buffer buffer;
            auto [error, n] = co_await ws_.async_read(buffer, use_tuple);
            if (error) co_return;
            if (!ws_.got_text()) continue;
            auto message = model::read_client_message(beast::buffers_to_string(buffer.data()));
            if (!message) {
                co_await reply_error("bad message: " + message.error().message_with_position());
                continue;
            }
            if (auto refused = refusal(*message)) {
                co_await reply_error(std::move(*refused));
                continue;
            }
            if (auto* hello = std::get_if<model::client_message::PlayerHello>(&*message)) {
                player_id_ = hello->playerId;
            }
            // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
            auto job = [hub = hub_, id = player_id_, connection = connection_, player = player_,
                        m = std::move(*message)]() mutable {
                try {
                    return handle(*hub, id, connection, std::move(player), std::move(m));
                } catch (...) {
                    return std::optional<std::string>();
                }
            };
            auto reply = co_await http::on_pool(pool_, std::move(job));
            if (reply) co_await reply_error(*reply);
        }
    }

    // Hands the reply to the writer and waits until it is written (or the writer has ended): the
    // next message is read only then, so a client that stops reading its replies is no longer
    // read either, and its messages wait in its own socket rather than its replies in the server.
    asio::awaitable<void> reply_error(std::string message) {
        reply_ = text_of(sm::Error{std::move(message)});
        wake_writer();
        while (reply_ && !writer_ended_) {
            reply_written_.expires_at(asio::steady_timer::time_point::max());
            co_await reply_written_.async_wait(use_tuple);
        }
    }

    // Wakes the writer if it waits, or makes its next wait return at once: it then looks at the
    // reply and both queues again. On the strand.
    void wake_writer() { writer_wake_.try_send(boost::system::error_code{}); }

    // The next text to send: the session's own reply first, then the player queue and the
    // broadcasts, starting at a random one of the two so that neither starves the other.
    std::optional<std::string> next_outgoing() {
        if (reply_) return *reply_;
        const bool broadcast_first = coin_(random_) == 1;
        for (int i = 0; i < 2; ++i) {
            const bool broadcasts = (i == 0) == broadcast_first;
            zones::MessageQueue& queue = broadcasts ? *subscription_ : player_->queue();
            for (;;) {
                auto item = queue.pop();
                if (auto* text = std::get_if<zones::MessageText>(&item)) return **text;
                auto* lagged = std::get_if<zones::MessageQueue::Lagged>(&item);
                if (lagged == nullptr) break;
                log::get("quillet_api::ws")->debug("ws client lagged n={}", lagged->n);
            }
        }
        return std::nullopt;
    }

    static asio::awaitable<void> write_loop(std::shared_ptr<Session> self) {
        while (!self->closed_) {
            auto text = self->next_outgoing();
            if (!text) {
                // Both queues were found empty, so the next message in either wakes the writer.
                co_await self->writer_wake_.async_receive(use_tuple);
                continue;
            }
            const bool reply = self->reply_.has_value();
            auto [error, n] = co_await self->ws_.async_write(asio::buffer(*text), use_tuple);
            if (reply) {
                self->reply_.reset();
                self->reply_written_.cancel();
            }
            if (error) {
                // The reader notices the closed socket and ends the session.
                beast::error_code ignored;
                beast::get_lowest_layer(self->ws_).socket().close(ignored);
                self->writer_ended_ = true;
                self->reply_written_.cancel();
                co_return;
            }
        }
    }

    websocket::stream<beast::tcp_stream> ws_;
    std::shared_ptr<zones::Hub> hub_;
    http::BlockingPool& pool_;
    const std::uint64_t connection_;
    // Holds at most one wake of the writer; closed when the session ends.
    asio::experimental::channel<void(boost::system::error_code)> writer_wake_;
    asio::steady_timer reply_written_;  // wakes the reader; cancelled when its reply is written
    std::shared_ptr<SessionPlayer> player_;
    std::shared_ptr<zones::MessageQueue> subscription_;
    std::optional<std::string> reply_;  // the reply being sent, held until it is written
    std::optional<std::string> player_id_;
    bool closed_ = false;
    bool writer_ended_ = false;
    std::minstd_rand random_{std::random_device{}()};
    std::uniform_int_distribution<int> coin_{0, 1};
};

asio::awaitable<void> refuse(beast::tcp_stream stream, http::Reply reply) {
    bhttp::response<bhttp::string_body> response{static_cast<bhttp::status>(reply.status), 11};
    for (const auto& [name, value] : reply.headers)
        response.set(name, value);
    response.body() = std::move(reply.body);
    response.keep_alive(false);
    response.prepare_payload();
    co_await bhttp::async_write(stream, response, use_tuple);
    beast::error_code ignored;
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace

std::shared_ptr<const http::WebSocketRoute> route(std::shared_ptr<zones::Hub> hub) {
    auto r = std::make_shared<http::WebSocketRoute>();
    r->accept = [hub](beast::tcp_stream stream, beast::flat_buffer, Request request,
                      http::BlockingPool& pool) {
        const auto executor = stream.get_executor();
        if (auto refused = http::refuse_upgrade(request)) {
            asio::co_spawn(executor, refuse(std::move(stream), std::move(*refused)),
                           asio::detached);
            return;
        }
        auto session = std::make_shared<Session>(std::move(stream), hub, pool);
        asio::co_spawn(executor, Session::start(std::move(session), std::move(request)),
                       asio::detached);
    };
    return r;
}

}  // namespace quillet::api::ws
