#include "app/QuilletKit/types/schemas.hpp"

#include <gtest/gtest.h>

namespace quillet::kit {
namespace {

TEST(Coding, DecodesAZoneState) {
    auto zone = decode_json<schemas::ZoneState>(
        R"({"id":"z","name":"Z","playerId":"p","playerOnline":true,"positionMs":5,)"
        R"("queueLength":0,"queueVersion":1,"repeat":"one","shuffle":false,"state":"paused"})");
    ASSERT_TRUE(zone) << zone.error().to_string();
    EXPECT_EQ(zone->_repeat, schemas::RepeatMode::one);
}

}  // namespace
}  // namespace quillet::kit
