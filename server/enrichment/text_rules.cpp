/*
 * Holds rules for names: casing words, joining artist credits and scoring how alike two texts are.
 * For the score, similarity normalizes both texts, characters cuts them into code points, and
 * pairs_of forms neighbouring pairs to be matched. The pieces are views into the normalized
 * strings, which must therefore outlive the pairs.
 */
#include "server/enrichment/text_rules.hpp"

#include <vector>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace quillet::enrichment {

namespace {

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = text::next_code_point(text, i);
        out.push_back(text.substr(i, c.length));
        i += c.length;
    }
    return out;
}

using Pair = std::pair<std::string_view, std::string_view>;

std::vector<Pair> pairs_of(const std::vector<std::string_view>& chars) {
    // A lone character is paired with a space, so any text with characters yields a pair and the
    // divisor in similarity is not 0.
    if (chars.size() == 1) return {{chars[0], " "}};
    std::vector<Pair> out;
    for (std::size_t i = 0; i + 1 < chars.size(); ++i)
        out.emplace_back(chars[i], chars[i + 1]);
    return out;
}

}  // namespace

std::string title_case(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = text.find(' ', start);
        const std::string_view piece = text.substr(start, space - start);
        // Empty pieces come from leading, trailing or repeated spaces; they are skipped, but the
        // spaces themselves are kept.
        if (!piece.empty()) {
            const auto first = text::next_code_point(piece, 0);
            out += text::to_upper(piece.substr(0, first.length));
            out.append(piece.substr(first.length));
        }
        if (space == std::string_view::npos) break;
        out += ' ';
        start = space + 1;
    }
    return out;
}

std::string credit(const Json* value) {
    const auto* entries = array_of(value);
    if (!entries) return {};
    std::string out;
    for (const auto& entry : *entries) {
        // The join phrase carries its own spacing: "X" with " feat. " followed by "Y" gives "X
        // feat. Y".
        out += text_of(member(entry, "name")).value_or("");
        out += text_of(member(entry, "joinphrase")).value_or("");
    }
    return std::string(text::trim(out));
}

double similarity(std::string_view a, std::string_view b) {
    const std::string na = text::normalize(a);
    const std::string nb = text::normalize(b);
    if (na.empty() || nb.empty()) return 0.0;
    if (na == nb) return 1.0;
    const auto ca = characters(na);
    const auto cb = characters(nb);
    const auto pa = pairs_of(ca);
    const auto pb = pairs_of(cb);
    // Marks the pairs of b already matched, so repeats do not count twice. Normalized "aaa" has
    // two pairs and "aa" one; one match gives 2 * 1 / 3, about 0.67.
    std::vector<bool> used(pb.size(), false);
    std::size_t matches = 0;
    for (const auto& p : pa) {
        for (std::size_t j = 0; j < pb.size(); ++j) {
            if (!used[j] && pb[j] == p) {
                used[j] = true;
                ++matches;
                break;
            }
        }
    }
    return 2.0 * static_cast<double>(matches) / static_cast<double>(pa.size() + pb.size());
}

}  // namespace quillet::enrichment
