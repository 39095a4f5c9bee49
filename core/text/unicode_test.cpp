/*
 * Checks trimming, case mapping, character classes and normalization against tables of literal
 * expected text. Case mapping is a parameterized suite, so its rows run as separately named tests;
 * the other tables are looped over inside one test body, where a failed check prints its input and
 * the loop goes on. Strings are compared byte for byte, so a result that looks alike but is
 * composed differently fails.
 */
#include "core/text/unicode.hpp"

#include <string>

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

// The name becomes part of the test's name, so it has to be unique among the rows and, once spaces
// are removed, hold only letters, digits or underscores.
struct CaseMapping {
    const char* name;
    std::string text;
    std::string lower;
    std::string upper;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would show the struct as raw bytes.
void PrintTo(const CaseMapping& c, std::ostream* os) {
    *os << c.name;
}

class CaseMappingTest : public testing::TestWithParam<CaseMapping> {};

TEST_P(CaseMappingTest, MapsEachCodePointByItsFullMapping) {
    const CaseMapping& c = GetParam();
    EXPECT_EQ(to_lower(c.text), c.lower);
    EXPECT_EQ(to_upper(c.text), c.upper);
}

// Several rows change length: U+0390 has no single capital, so its two bytes become three code
// points of two bytes each. In the last row the lone 0x80 and the encoded surrogate ED A0 80 pass
// through untouched, while the letters around them are still mapped.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaseMappingTest,
    testing::Values(
        CaseMapping{"Empty", "", "", ""},
        CaseMapping{"Ascii", "Hello, World 42!", "hello, world 42!", "HELLO, WORLD 42!"},
        // No final-sigma rule: every capital sigma becomes the medial form.
        CaseMapping{"GreekNoFinalSigma", "ΟΔΥΣΣΕΥΣ", "οδυσσευσ", "ΟΔΥΣΣΕΥΣ"},
        CaseMapping{"GreekFinalSigmaKept", "οδυσσευς", "οδυσσευς", "ΟΔΥΣΣΕΥΣ"},
        CaseMapping{"GreekThreeCodePoints", "\u0390", "\u0390", "\u0399\u0308\u0301"},
        CaseMapping{"GreekIotaSubscript", "\u1FB3", "\u1FB3", "\u0391\u0399"},
        CaseMapping{"GermanSharpS", "Straße", "straße", "STRASSE"},
        CaseMapping{"CapitalSharpS", "\u1E9E", "ß", "\u1E9E"},
        // Root-locale rules, whatever the process locale: İ lowers to i + combining dot above.
        CaseMapping{"TurkishDottedCapitalI", "İstanbul", "i\u0307stanbul", "İSTANBUL"},
        CaseMapping{"TurkishDotlessI", "ı", "ı", "I"}, CaseMapping{"LatinI", "Ii", "ii", "II"},
        CaseMapping{"Ligature", "ﬁ", "ﬁ", "FI"}, CaseMapping{"Apostrophe N", "ŉ", "ŉ", "\u02BCN"},
        CaseMapping{"ArmenianLigature", "և", "և", "ԵՒ"},
        CaseMapping{"TitlecaseDigraph", "ǅ", "ǆ", "Ǆ"},
        CaseMapping{"Cyrillic", "Привет", "привет", "ПРИВЕТ"},
        CaseMapping{"RomanNumeral", "Ⅻ", "ⅻ", "Ⅻ"},
        CaseMapping{"FullWidth", "Ａｂ１", "ａｂ１", "ＡＢ１"},
        CaseMapping{"Uncased", "東京 ² 😀", "東京 ² 😀", "東京 ² 😀"},
        CaseMapping{"CombiningMark", "E\u0301e\u0301", "e\u0301e\u0301", "E\u0301E\u0301"},
        CaseMapping{"InvalidBytesKept", "A\x80\xED\xA0\x80z", "a\x80\xED\xA0\x80z",
                    "A\x80\xED\xA0\x80Z"}),
    [](const testing::TestParamInfo<CaseMapping>& param) {
        // GoogleTest does not allow spaces in parameter names, so "Apostrophe N" is registered as
        // "ApostropheN".
        std::string name = param.param.name;
        std::erase(name, ' ');
        return name;
    });

struct TrimCase {
    std::string text;
    std::string expected;
};

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
    const TrimCase cases[] = {
        {"", ""},
        {"   ", ""},
        {"abc", "abc"},
        {" \t\n\r\v\fabc def\t\n", "abc def"},
        {"\u00A0\u3000Name\u3000\u00A0", "Name"},
        {"\u2028\u2029\u0085\u1680\u2000\u200A\u202F\u205Fx\u2003", "x"},
        // Zero-width space and the byte-order mark are not White_Space.
        {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},
        {"  a\u00A0b  ", "a\u00A0b"},
        {"\u3000", ""},
        {" \xFF ", "\xFF"},
    };
    for (const TrimCase& c : cases) {
        EXPECT_EQ(trim(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(Trim, ReturnsAViewIntoTheInput) {
    const std::string text = "\u3000 abc \u3000";
    const std::string_view trimmed = trim(text);
    // U+3000 takes three bytes and the space one, so the view starts at byte 4. Comparing pointers
    // proves that nothing was copied, which also means the view lives no longer than `text`.
    EXPECT_EQ(trimmed.data(), text.data() + 4);
    EXPECT_EQ(trimmed.size(), 3u);
}

TEST(CodePointClasses, AlphabeticAndNumeric) {
    struct Class {
        char32_t code_point;
        bool alphabetic;
        bool numeric;
    };
    // The two flags are independent: Ⅻ sets both, and the acute accent neither. The last row is
    // one past the largest code point and must simply belong to no class.
    const Class cases[] = {
        {U'a', true, false},       {U'Z', true, false},       {U'ß', true, false},
        {U'Σ', true, false},       {U'東', true, false},      {U'ا', true, false},
        {U'\u0345', true, false},   // combining ypogegrammeni: Other_Alphabetic
        {U'\u093F', true, false},   // Devanagari vowel sign I: Other_Alphabetic
        {U'\u0301', false, false},  // combining acute accent
        {U'0', false, true},       {U'９', false, true},      {U'٣', false, true},
        {U'Ⅻ', true, true},  // Nl, and letter numbers are Alphabetic
        {U'²', false, true},       {U'½', false, true},       {U'①', false, true},
        {U' ', false, false},      {U'\u00A0', false, false}, {U'-', false, false},
        {U'_', false, false},      {U'😀', false, false},      {U'\u00AA', true, false},
        {0x110000, false, false},
    };
    for (const Class& c : cases) {
        // The unary plus turns the char32_t into a plain integer, which the stream can print as a
        // hexadecimal number.
        EXPECT_EQ(is_alphabetic(c.code_point), c.alphabetic) << std::hex << +c.code_point;
        EXPECT_EQ(is_numeric(c.code_point), c.numeric) << std::hex << +c.code_point;
    }
}

TEST(Normalize, KeepsLettersAndDigitsLowerCased) {
    struct NormalizeCase {
        std::string text;
        std::string expected;
    };
    const NormalizeCase cases[] = {
        {"", ""},
        {"  ,.!? ", ""},
        {"The Beatles", "thebeatles"},
        {"AC/DC", "acdc"},
        {"Guns N' Roses", "gunsnroses"},
        {"Sigur Rós", "sigurrós"},
        // Decomposed accent: the combining mark is neither alphabetic nor numeric.
        {"Sigur Ro\u0301s", "sigurros"},
        {"ΟΔΥΣΣΕΥΣ", "οδυσσευσ"},
        {"Die Straße", "diestraße"},
        {"İstanbul", "i\u0307stanbul"},
        {"東京事変 – 2020", "東京事変2020"},
        {"Ｂｅｅｔｈｏｖｅｎ　Ｎｏ．９", "ｂｅｅｔｈｏｖｅｎｎｏ９"},
        {"Symphony Ⅻ", "symphonyⅻ"},
        {"E=mc²", "emc²"},
        {"½ + ①", "½①"},
        {"Love 😀 ♥ Song", "lovesong"},
        {"snake_case-name", "snakecasename"},
        {"\xFF"
         "ab\x80",
         "ab"},
    };
    for (const NormalizeCase& c : cases) {
        EXPECT_EQ(normalize(c.text), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace quillet::text
