/*
 * Runs the address parser over a table of typed texts and the language choice over short lists.
 * Each row of the table is independent, and the typed text is printed with a failure to tell which
 * row it was.
 */
#include "app/QuilletKit/link/server_address.hpp"

#include <gtest/gtest.h>

namespace quillet::kit {
namespace {

TEST(ParseServerAddress, TypedTextGivesBaseAddressOrNothing) {
    const struct {
        const char* typed;
        const char* expected;  // nullptr: no address
    } cases[] = {
        {"", nullptr},
        {"  \n\t ", nullptr},
        {"nas.local", "http://nas.local:8840"},
        {"  192.168.1.20 \n", "http://192.168.1.20:8840"},
        {"192.168.1.20:9000", "http://192.168.1.20:9000"},
        {"http://host:81/some/path?q=1#frag", "http://host:81"},
        {"https://secure.example", "https://secure.example:8840"},
        {"http://", nullptr},
        {"[::1]", "http://[::1]:8840"},
        {"[::1]:9001", "http://[::1]:9001"},
        {"::1", nullptr},
        {"http://user:pw@host", "http://user:pw@host:8840"},
    };
    for (const auto& c : cases) {
        const auto url = parseServerAddress(QString::fromUtf8(c.typed));
        if (c.expected == nullptr) {
            // The message is evaluated only when the expectation fails, which is when url holds a
            // value to dereference.
            EXPECT_FALSE(url.has_value()) << c.typed << " gave " << url->toString().toStdString();
        } else {
            // ASSERT leaves the test here, because the next line dereferences url.
            ASSERT_TRUE(url.has_value()) << c.typed;
            EXPECT_EQ(url->toString().toStdString(), c.expected) << c.typed;
        }
    }
}

TEST(PreferredContentLanguage, ChineseVariantsGiveTraditionalEverythingElseEnglish) {
    EXPECT_EQ(preferredContentLanguage(QStringList{}), "en");
    EXPECT_EQ(preferredContentLanguage({"zh-Hans-CN", "en-US"}), "zh-Hant");
    EXPECT_EQ(preferredContentLanguage({"zh-Hant-TW"}), "zh-Hant");
    // A later "zh-Hant" does not count; the first entry decides alone.
    EXPECT_EQ(preferredContentLanguage({"en-GB", "zh-Hant"}), "en");
    EXPECT_EQ(preferredContentLanguage({"ZH"}), "en");
    EXPECT_EQ(preferredContentLanguage({"fr"}), "en");
}

}  // namespace
}  // namespace quillet::kit
