/*
 * Checks which artwork addresses a mix yields and which properties its card receives. A
 * stand-alone resolver replaces the server: it turns a key into a fixed form of address and
 * reports "gone" as absent, so both outcomes can be tested without a network.
 */
#include "app/QuilletUI/mix_card.hpp"

#include <gtest/gtest.h>

namespace quillet::ui {
namespace {

// Resolves every key but "gone".
std::optional<QUrl> resolve(const std::string& key) {
    if (key == "gone") return std::nullopt;
    return QUrl(QString::fromStdString("http://h/" + key));
}

// Builds the expected addresses in the same form as resolve(), so the cases can list bare keys.
std::vector<QUrl> urls(std::initializer_list<const char*> keys) {
    std::vector<QUrl> out;
    for (const char* key : keys)
        out.emplace_back(QString("http://h/") + key);
    return out;
}

TEST(MixMosaic, TakesTheFirstFourKeysAndDropsUnresolvedOnes) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<QUrl> expected;
    };
    const std::vector<Case> cases{
        {{}, {}},
        {{"a", "b", "c"}, urls({"a", "b", "c"})},
        {{"a", "b", "c", "d", "e"}, urls({"a", "b", "c", "d"})},
        // An absent address drops its key; the fifth key never comes in.
        {{"gone", "a", "b", "c", "d"}, urls({"a", "b", "c"})},
        {{"gone"}, {}},
    };
    for (const auto& c : cases) {
        kit::schemas::Mix mix;
        mix.artwork = c.keys;
        // The number of keys is added to a failure's message to help find the case in the table.
        EXPECT_EQ(mosaicURLs(mix, resolve), c.expected) << c.keys.size() << " keys";
    }
    kit::schemas::Mix mix;
    mix.artwork = {"a"};
    // nullptr becomes an empty ArtworkResolver; the key "a" then gives no address and nothing is
    // called.
    EXPECT_TRUE(mosaicURLs(mix, nullptr).empty());
}

TEST(MixCardProperties, CarryTheMixAndTheOffer) {
    kit::schemas::Mix mix;
    mix.id = "daily-1";
    mix.title = "Daily Mix";
    mix.subtitle = "Starloom and more";
    mix.artwork = {"a", "gone"};
    // Three default tracks are enough, since the card takes only their number.
    mix.tracks.resize(3);
    const QVariantMap properties = mixCardProperties(mix, resolve, true);
    EXPECT_EQ(properties.value("mixId").toString(), "daily-1");
    EXPECT_EQ(properties.value("title").toString(), "Daily Mix");
    EXPECT_EQ(properties.value("subtitle").toString(), "Starloom and more");
    EXPECT_EQ(properties.value("trackCount").toInt(), 3);
    // Two keys go in and one address comes out, because "gone" does not resolve.
    EXPECT_EQ(properties.value("artworkUrls").toList(), QVariantList{QUrl("http://h/a")});
    EXPECT_TRUE(properties.value("shuffleOffered").toBool());
}

}  // namespace
}  // namespace quillet::ui
