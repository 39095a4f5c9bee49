#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/http/handler.hpp"
#include "server/http/route_description.hpp"

namespace quillet::http {

struct WebSocketRoute;  // server/http/websocket_route.hpp

// The routes of a server, each with its description. Paths are matched segment by segment,
// exactly; a `{name}` segment stands for one non-empty segment, handed to the handler
// percent-decoded. Built once at start-up, then only read (from any thread).
class Router {
  public:
    // Adds a method to the path's route (the route is created on first use). Throws
    // std::invalid_argument when the description's parameters are not the pattern's `{name}`
    // segments in order: a mistake of the route table, found when the server starts.
    void add(RouteDescription description, Handler handler);
    // The same, with a quick answer tried first on the network thread.
    void add(RouteDescription description, Handler handler, QuickHandler quick);
    // The route that hands `GET pattern` over to the WebSocket sessions.
    void add_websocket(RouteDescription description, std::shared_ptr<const WebSocketRoute> route);

    struct NotFound {};
    struct MethodNotAllowed {
        std::string allow;  // "GET,HEAD", "PUT,DELETE", ...
    };
    struct Found {
        const Handler* handler = nullptr;
        const QuickHandler* quick = nullptr;  // none when the route has no quick answer
        std::size_t body_limit = default_body_limit;
        std::vector<std::string> params;  // percent-decoded, in path order
        std::vector<std::string> names;
        const RouteDescription* description = nullptr;
    };
    struct Upgrade {
        const WebSocketRoute* route = nullptr;
    };
    using Match = std::variant<NotFound, MethodNotAllowed, Found, Upgrade>;

    // HEAD finds the GET handler of a path that has one.
    Match match(std::string_view method, std::string_view path) const;

    // Every description, in the order the routes were added.
    std::vector<const RouteDescription*> descriptions() const;

  private:
    struct Method {
        RouteDescription description;
        Handler handler;
        std::shared_ptr<const WebSocketRoute> websocket;
        QuickHandler quick;
        std::size_t order = 0;  // of the add
    };
    struct Route {
        std::vector<std::string> segments;  // "{id}" marks a parameter
        // Each its own allocation, so the descriptions handed out stay where they are.
        std::vector<std::unique_ptr<Method>> methods;
    };
    void add_method(std::unique_ptr<Method> method);

    std::vector<Route> routes_;
    std::size_t added_ = 0;
};

}  // namespace quillet::http
