/*
 * Runs the undo against a stub server and a recording app model, covering a successful reply and
 * one that cannot be decoded. Replies arrive after the call has returned, so each test first waits
 * for the recorded effect and then checks the rest.
 */
#include "app/Quillet/editors/tag_edit_undo.hpp"

#include <gtest/gtest.h>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app {
namespace {

using kit::testing::StubReply;
using kit::testing::waitUntil;

TEST(TagEditUndoTest, EachUndoIsItsOwnRequestWithAnEmptyBody) {
    testing::FakeLibraryActions actions;
    kit::schemas::Track track;
    track.id = 12;
    // The stub answers with the track as JSON, since a success must decode as a track.
    actions.link.stub.on("POST", "/api/tracks/12/tags/undo",
                         StubReply{200, QByteArray::fromStdString(kit::encode_json(track))});
    undoLastTagEdit(track, actions);
    undoLastTagEdit(track, actions);
    // Two refreshes show that both replies have arrived, so the request count below is final.
    ASSERT_TRUE(waitUntil([&] { return actions.refreshes == 2; }));
    const auto& requests = actions.link.stub.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.target, "/api/tracks/12/tags/undo");
        EXPECT_EQ(request.body, "{}");
    }
    EXPECT_TRUE(actions.alerts.empty());
}

TEST(TagEditUndoTest, AReplyThatIsNoTrackIsAFailureAndRefreshesNothing) {
    testing::FakeLibraryActions actions;
    kit::schemas::Track track;
    track.id = 3;
    // The status is 200, so only the body, an array instead of a track, makes this fail.
    actions.link.stub.on("POST", "/api/tracks/3/tags/undo", StubReply{200, "[1,2]"});
    undoLastTagEdit(track, actions);
    ASSERT_TRUE(waitUntil([&] { return !actions.alerts.empty(); }));
    ASSERT_EQ(actions.alerts.size(), 1u);
    EXPECT_EQ(actions.alerts[0].first, "Cannot undo");
    EXPECT_FALSE(actions.alerts[0].second.isEmpty());
    EXPECT_EQ(actions.refreshes, 0);
}

}  // namespace
}  // namespace quillet::app
