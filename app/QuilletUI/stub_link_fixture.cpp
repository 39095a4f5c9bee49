/*
 * Turns the requests that the stub recorded into pairs that a test can compare whole.
 */
#include "app/QuilletUI/stub_link_fixture.hpp"

namespace quillet::ui::testing {

SentRequests StubLink::sent() const {
    SentRequests result;
    for (const auto& request : stub.requests())
        result.emplace_back(request.method, request.target);
    return result;
}

}  // namespace quillet::ui::testing
