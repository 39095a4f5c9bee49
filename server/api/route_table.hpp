#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/api/app_state.hpp"
#include "server/http/handler.hpp"

namespace quillet::api {

struct WebSocketRoute;  // server/api/websocket_route.hpp

// Request bodies up to this size are read; a larger one is refused with 413.
inline constexpr std::size_t default_body_limit = 2 * 1024 * 1024;
// POST /api/tags/edit carries cover images and takes more.
inline constexpr std::size_t tag_edit_body_limit = 48 * 1024 * 1024;

// The routes of the server and the state bound to them. Paths are matched segment by segment,
// exactly; a `{name}` segment stands for one non-empty segment, handed to the handler
// percent-decoded. Built once at start-up, then only read (from any thread).
class Router {
  public:
    explicit Router(AppState state) : state_(std::move(state)) {}

    // Adds a method to the path's route (the route is created on first use).
    void add(std::string_view method, std::string_view pattern, http::Handler handler,
             std::size_t body_limit = default_body_limit);
    // The route that hands `GET pattern` over to the WebSocket sessions.
    void add_websocket(std::string_view pattern, std::shared_ptr<const WebSocketRoute> route);

    struct NotFound {};
    struct MethodNotAllowed {
        std::string allow;  // "GET,HEAD", "PUT,DELETE", ...
    };
    struct Found {
        const http::Handler* handler = nullptr;
        std::size_t body_limit = default_body_limit;
        std::vector<std::string> params;  // percent-decoded, in path order
        std::vector<std::string> names;
    };
    struct Upgrade {
        const WebSocketRoute* route = nullptr;
    };
    using Match = std::variant<NotFound, MethodNotAllowed, Found, Upgrade>;

    // HEAD finds the GET handler of a path that has one.
    Match match(std::string_view method, std::string_view path) const;

    const AppState& state() const { return state_; }

  private:
    struct Method {
        std::string name;
        http::Handler handler;
        std::size_t body_limit = default_body_limit;
        std::shared_ptr<const WebSocketRoute> websocket;
    };
    struct Route {
        std::vector<std::string> segments;  // "{id}" marks a parameter
        std::vector<Method> methods;
    };
    Route& route_for(std::string_view pattern);

    AppState state_;
    std::vector<Route> routes_;
};

}  // namespace quillet::api
