/*
 * Tests the name checks and the alternative names against the real Avahi library. Refusals are
 * compared by message text, so they depend on Avahi's wording.
 */
#include "lib/avahi/names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::avahi {
namespace {

TEST(AvahiNames, ChecksGiveTheErrorOfTheKindOfNameTheyRefuse) {
    EXPECT_TRUE(check_service_name("Living Room"));
    // One byte over the limit of 63.
    EXPECT_EQ(check_service_name(std::string(64, 'a')).error().message, "Invalid service name");
    EXPECT_TRUE(check_service_type("_quillet._tcp"));
    EXPECT_EQ(check_service_type("quillet").error().message, "Invalid service type");
    EXPECT_TRUE(check_host_name("quillet-living-room"));
    // The dot makes two labels, where a host name here is a single one.
    EXPECT_EQ(check_host_name("a.b").error().message, "Invalid host name");
    EXPECT_TRUE(check_fqdn("quillet-living-room.local"));
}

TEST(AvahiNames, ATxtItemFitsInOneRecordStringOf255Bytes) {
    // 2 + 1 + 252 is exactly 255 bytes; the next line goes one over.
    EXPECT_TRUE(check_txt_item("id", std::string(252, 'x')));
    EXPECT_EQ(check_txt_item("id", std::string(253, 'x')).error().message, "Invalid record");
}

// The unnumbered name counts as the first, and an existing number is raised rather than a second
// one appended.
TEST(AvahiNames, AlternativesCountUpFromTwo) {
    EXPECT_EQ(alternative_host_name("quillet-x"), "quillet-x-2");
    EXPECT_EQ(alternative_host_name("quillet-x-2"), "quillet-x-3");
    EXPECT_EQ(alternative_service_name("Living Room"), "Living Room #2");
    EXPECT_EQ(alternative_service_name("Living Room #2"), "Living Room #3");
}

}  // namespace
}  // namespace quillet::avahi
