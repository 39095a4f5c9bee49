#pragma once

#include <QByteArray>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "app/QuilletKit/link/manual_timers_fixture.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

// Test support: a server facade on a local stub server, its time limits on a manual clock.
namespace quillet::ui::testing {

// Method and target ("/path?query") of each request, in the order the stub received them.
using SentRequests = std::vector<std::pair<QByteArray, QByteArray>>;

struct StubLink {
    SentRequests sent() const;

    kit::testing::StubHttpServer stub;
    kit::QuilletServer server{
        stub.baseURL(),
        std::make_shared<kit::RestSession>(kit::RestSessionOptions{
            std::chrono::seconds(10), std::make_shared<kit::testing::ManualTimers>()})};
};

}  // namespace quillet::ui::testing
