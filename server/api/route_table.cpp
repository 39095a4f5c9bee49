/*
 * Splits patterns and request paths into segments the same way, then picks the best route for the
 * path first and the method within that route second. A path that fits a route but not its methods
 * therefore gives MethodNotAllowed, not a try at a less specific route.
 */
#include "server/api/route_table.hpp"

#include "core/text/percent.hpp"

namespace quillet::api {

namespace {

// Empty segments are kept: "/admin/" gives "admin" and "", while "/admin" gives "admin" alone, so
// the two differ. The views point into `path`, which must outlive them.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> out;
    if (path.starts_with('/')) path.remove_prefix(1);
    for (;;) {
        const std::size_t slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

// "{}" has no name and counts as a literal, hence the size above 2.
bool is_param(std::string_view segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

// Parameter names count in the comparison, so "/x/{id}" and "/x/{name}" are two routes. The
// reference holds only until another route is added, as the vector may move its elements.
Router::Route& Router::route_for(std::string_view pattern) {
    std::vector<std::string> segments;
    for (auto segment : split_path(pattern))
        segments.emplace_back(segment);
    for (auto& route : routes_) {
        if (route.segments == segments) return route;
    }
    return routes_.emplace_back(Route{std::move(segments), {}});
}

void Router::add(std::string_view method, std::string_view pattern, http::Handler handler,
                 std::size_t body_limit) {
    route_for(pattern).methods.push_back(
        Method{std::string(method), std::move(handler), body_limit, nullptr});
}

void Router::add_websocket(std::string_view pattern, std::shared_ptr<const WebSocketRoute> route) {
    route_for(pattern).methods.push_back(Method{"GET", {}, default_body_limit, std::move(route)});
}

Router::Match Router::match(std::string_view method, std::string_view path) const {
    const auto segments = split_path(path);
    // Of the routes that match, a literal segment beats a parameter, the leftmost difference
    // deciding.
    const Route* best = nullptr;
    for (const auto& route : routes_) {
        if (route.segments.size() != segments.size()) continue;
        bool matches = true;
        for (std::size_t i = 0; i < segments.size() && matches; ++i) {
            matches = is_param(route.segments[i]) ? !segments[i].empty()
                                                  : route.segments[i] == segments[i];
        }
        if (!matches) continue;
        // With "/api/albums/{id}" as best, "/api/albums/match" first differs at the third segment
        // and wins there by being literal. Routes that never differ in kind leave the earlier one
        // in place.
        if (best) {
            for (std::size_t i = 0; i < segments.size(); ++i) {
                const bool mine = is_param(route.segments[i]);
                const bool theirs = is_param(best->segments[i]);
                if (mine != theirs) {
                    if (!mine) best = &route;
                    break;
                }
            }
        } else {
            best = &route;
        }
    }
    if (!best) return NotFound{};

    const Method* chosen = nullptr;
    // No early exit: if a method was added twice, the last one added is chosen.
    for (const auto& each : best->methods) {
        if (each.name == method) chosen = &each;
    }
    if (!chosen && method == "HEAD") {
        for (const auto& each : best->methods) {
            if (each.name == "GET" && !each.websocket) chosen = &each;
        }
    }
    if (!chosen) {
        std::string allow;
        for (const auto& each : best->methods) {
            if (!allow.empty()) allow += ',';
            allow += each.name;
            if (each.name == "GET") allow += ",HEAD";
        }
        return MethodNotAllowed{std::move(allow)};
    }
    if (chosen->websocket) return Upgrade{chosen->websocket.get()};

    Found found{&chosen->handler, chosen->body_limit, {}, {}};
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!is_param(best->segments[i])) continue;
        // Decoded only after the split, so "a%20b%2F" stays one segment and becomes "a b/".
        found.params.push_back(text::percent_decode(segments[i]));
        found.names.push_back(best->segments[i].substr(1, best->segments[i].size() - 2));
    }
    return found;
}

}  // namespace quillet::api
