#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/types/list_query.hpp"

namespace quillet::app {

// One page request of a list: the caller reads the server anew for every page, so a page that
// follows a server switch goes to the new server.
template <class Page>
using PageRequest = std::function<void(const kit::ListQuery&, kit::Completion<Page>)>;

// Gathers a whole list page by page, starting at `query` (its limit is the page size): the next
// page starts at the count gathered so far, while that count is below the reply's total and the
// last page was not empty (a server whose total overstates its list cannot loop us forever). A
// failed page ends the gathering with what came before it. `done` gets the list once, at the end.
//
// The pages are tracked by `latest`: a newer load tracked there supersedes this one, whose later
// replies are dropped and whose `done` never runs. Main thread only.
template <class Page>
void gatherPages(PageRequest<Page> request, kit::LatestRequest& latest, kit::ListQuery query,
                 std::function<void(decltype(Page::items))> done) {
    struct State {
        PageRequest<Page> request;
        kit::LatestRequest& latest;
        kit::ListQuery query;
        decltype(Page::items) gathered;
        std::function<void(decltype(Page::items))> done;

        static void next(const std::shared_ptr<State>& state) {
            state->request(state->query, state->latest.template track<Page>([state](auto result) {
                if (!result) return state->done(std::move(state->gathered));
                const bool empty = result->items.empty();
                for (auto& item : result->items)
                    state->gathered.push_back(std::move(item));
                const auto count = std::int64_t(state->gathered.size());
                if (empty || count >= result->total) return state->done(std::move(state->gathered));
                state->query.offset = count;
                next(state);
            }));
        }
    };
    State::next(std::make_shared<State>(
        State{std::move(request), latest, std::move(query), {}, std::move(done)}));
}

}  // namespace quillet::app
