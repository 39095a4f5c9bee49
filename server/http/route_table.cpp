/*
 * Keeps routes as lists of path segments, each with its methods, and resolves a request in two
 * stages: first the best route for the path, then the method within that route. Adding checks the
 * description before it changes any state. Matches carry pointers into the router's own methods,
 * so the router must outlive them.
 */
#include "server/http/route_table.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/text/percent.hpp"

namespace quillet::http {

namespace {

// Splits at every slash after an optional leading one and keeps empty pieces: "/admin/" gives
// "admin" and "", while "/admin" gives "admin" alone. That is why a trailing slash makes a
// different path. The views point into `path`.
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

// A name needs at least one character, so "{}" counts as literal text.
bool is_param(std::string_view segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

void Router::add_method(std::unique_ptr<Method> method) {
    const RouteDescription& description = method->description;
    std::vector<std::string> segments;
    std::vector<std::string_view> names;
    for (auto segment : split_path(description.path)) {
        segments.emplace_back(segment);
        if (is_param(segment)) names.push_back(segment.substr(1, segment.size() - 2));
    }
    const bool named_alike =
        std::ranges::equal(names, description.params, {}, {},
                           [](const PathParam& param) -> std::string_view { return param.name; });
    if (!named_alike) {
        throw std::invalid_argument("the parameters of " + description.method + " " +
                                    description.path + " are not those of its path");
    }
    // Numbered only after the check above, so a refused description uses up no number and
    // `descriptions` has no gaps.
    method->order = added_++;
    for (auto& route : routes_) {
        // Patterns are compared as text, so only an identically spelled path shares a route.
        if (route.segments == segments) {
            route.methods.push_back(std::move(method));
            return;
        }
    }
    Route& route = routes_.emplace_back(Route{std::move(segments), {}});
    route.methods.push_back(std::move(method));
}

void Router::add(RouteDescription description, Handler handler) {
    add_method(
        std::make_unique<Method>(Method{std::move(description), std::move(handler), nullptr, {}}));
}

void Router::add(RouteDescription description, Handler handler, QuickHandler quick) {
    add_method(std::make_unique<Method>(
        Method{std::move(description), std::move(handler), nullptr, std::move(quick)}));
}

void Router::add_websocket(RouteDescription description,
                           std::shared_ptr<const WebSocketRoute> route) {
    add_method(std::make_unique<Method>(Method{std::move(description), {}, std::move(route), {}}));
}

std::vector<const RouteDescription*> Router::descriptions() const {
    // Routes group methods by path, which loses the order of adding. Each `order` is a distinct
    // number below `added_`, so every slot is filled exactly once.
    std::vector<const RouteDescription*> out(added_);
    for (const auto& route : routes_) {
        for (const auto& method : route.methods)
            out[method->order] = &method->description;
    }
    return out;
}

Router::Match Router::match(std::string_view method, std::string_view path) const {
    const auto segments = split_path(path);
    // Of the routes that match, a literal segment beats a parameter, the leftmost difference
    // deciding.
    const Route* best = nullptr;
    for (const auto& route : routes_) {
        if (route.segments.size() != segments.size()) continue;
        bool matches = true;
        // Tested on the raw segment, before decoding, so an encoded "%2F" stays inside its segment
        // and cannot change the segment count.
        for (std::size_t i = 0; i < segments.size() && matches; ++i) {
            matches = is_param(route.segments[i]) ? !segments[i].empty()
                                                  : route.segments[i] == segments[i];
        }
        if (!matches) continue;
        // For "/api/albums/match", both "{id}" and "match" fit; they first differ in kind at the
        // third segment, where the literal wins. If no position differs in kind, the route added
        // earlier stays.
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
    for (const auto& each : best->methods) {
        if (each->description.method == method) chosen = each.get();
    }
    // Reached only when the route has no HEAD method of its own. A WebSocket GET is passed over,
    // since it has no ordinary handler to answer with.
    if (!chosen && method == "HEAD") {
        for (const auto& each : best->methods) {
            if (each->description.method == "GET" && !each->websocket) chosen = each.get();
        }
    }
    // The path exists but not with this method, so the answer lists what it does accept: GET and
    // POST give "GET,HEAD,POST".
    if (!chosen) {
        std::string allow;
        for (const auto& each : best->methods) {
            if (!allow.empty()) allow += ',';
            allow += each->description.method;
            if (each->description.method == "GET") allow += ",HEAD";
        }
        return MethodNotAllowed{std::move(allow)};
    }
    if (chosen->websocket) return Upgrade{chosen->websocket.get()};

    // `quick` is null when the stored function is empty, so callers need to test only the pointer.
    Found found{&chosen->handler,
                chosen->quick ? &chosen->quick : nullptr,
                chosen->description.body_limit,
                {},
                {},
                &chosen->description};
    // Walks the pattern and the request path in step; both have the same number of segments.
    // "/api/albums/a%20b%2F" yields the value "a b/" under the name "id".
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!is_param(best->segments[i])) continue;
        found.params.push_back(text::percent_decode(segments[i]));
        found.names.push_back(best->segments[i].substr(1, best->segments[i].size() - 2));
    }
    return found;
}

}  // namespace quillet::http
