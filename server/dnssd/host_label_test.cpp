/*
 * Checks one table of names against both functions, so the prefixed host name is held to the same
 * label.
 */
#include "server/dnssd/host_label.hpp"

#include <gtest/gtest.h>

namespace quillet::dnssd {
namespace {

TEST(HostLabel, LowerCasesLettersKeepsDigitsAndJoinsTheRestWithSingleDashes) {
    // In "Ärger im Büro" the two bytes of "Ä" lead and leave nothing, while the two bytes of "ü"
    // become one dash.
    const struct {
        const char* name;
        const char* label;
    } cases[] = {
        {"Living Room", "living-room"},
        {"Mac-mini_2", "mac-mini-2"},
        {"My  NAS", "my-nas"},
        {"-Studio-", "studio"},
        {"!?.,;", "server"},
        {"", "server"},
        {"Café", "caf"},
        {"名前", "server"},
        {"Ärger im Büro", "rger-im-b-ro"},
        {"NAS 2 (Backup)", "nas-2-backup"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host_label(c.name), c.label) << c.name;
        EXPECT_EQ(advertised_host(c.name), std::string("quillet-") + c.label) << c.name;
    }
}

}  // namespace
}  // namespace quillet::dnssd
