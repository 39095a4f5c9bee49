/*
 * Holds the key tables of the query records, each entry tying a URL key to a struct member, with
 * an optional description. The fields() functions hand out views of these constant arrays, which
 * have static storage, so the spans stay valid for the whole run. Table order is also the order of
 * the parameters in the API document.
 */
#include "model/query_records.hpp"

#include <array>

namespace quillet::model {

namespace {

// N has to grow with the table, as more entries than N do not compile.
template <class R, std::size_t N>
using Fields = std::array<QueryField<R>, N>;

// q is a plain string and must be present in the URL, while the optional limit may be absent.
constexpr Fields<SearchQuery, 2> search_fields = {{
    query_field<&SearchQuery::q>("q"),
    query_field<&SearchQuery::limit>("limit", "Per kind, default 50."),
}};
constexpr Fields<FeedQuery, 2> feed_fields = {{
    query_field<&FeedQuery::lang>("lang", "`zh-Hant` or `en` (default)."),
    query_field<&FeedQuery::page>(
        "page", "0 = first page; keep asking for `nextPage` while it is not null."),
}};
constexpr Fields<LangQuery, 1> lang_fields = {{
    query_field<&LangQuery::lang>("lang",
                                  "`zh-Hant` or `en` (default) for row titles and reasons."),
}};
// The default language documented here is zh-Hant, unlike the en of the two tables above.
constexpr Fields<AboutQuery, 2> about_fields = {{
    query_field<&AboutQuery::lang>("lang", "`zh-Hant` (default) or `en`."),
    query_field<&AboutQuery::refresh>("refresh",
                                      "`true` to fetch again instead of using the cached copy."),
}};
// The member is a uint32, so reading takes other sizes than the three named in the text.
constexpr Fields<ArtworkQuery, 1> artwork_fields = {{
    query_field<&ArtworkQuery::size>("size", "Longest side in px: 300, 600 or 1200 (default 600)."),
}};
constexpr Fields<RescanQuery, 1> rescan_fields = {{
    query_field<&RescanQuery::full>("full", "Re-read every file instead of only changed ones."),
}};
// issue is read as free text: "issue=" gives an empty string, which the description equates with
// all.
constexpr Fields<AdminAlbumsQuery, 4> admin_albums_fields = {{
    query_field<&AdminAlbumsQuery::issue>(
        "issue",
        "`any`, `cover`, `year`, `label`, `genre`, `incomplete`, `damaged`, `unavailable`; "
        "empty = all."),
    query_field<&AdminAlbumsQuery::q>("q", "Text in the title, artist or folder."),
    query_field<&AdminAlbumsQuery::offset>("offset"),
    query_field<&AdminAlbumsQuery::limit>("limit"),
}};

}  // namespace

std::span<const QueryField<SearchQuery>> QueryFields<SearchQuery>::fields() {
    return search_fields;
}
std::span<const QueryField<FeedQuery>> QueryFields<FeedQuery>::fields() {
    return feed_fields;
}
std::span<const QueryField<LangQuery>> QueryFields<LangQuery>::fields() {
    return lang_fields;
}
std::span<const QueryField<AboutQuery>> QueryFields<AboutQuery>::fields() {
    return about_fields;
}
std::span<const QueryField<ArtworkQuery>> QueryFields<ArtworkQuery>::fields() {
    return artwork_fields;
}
std::span<const QueryField<RescanQuery>> QueryFields<RescanQuery>::fields() {
    return rescan_fields;
}
std::span<const QueryField<AdminAlbumsQuery>> QueryFields<AdminAlbumsQuery>::fields() {
    return admin_albums_fields;
}

}  // namespace quillet::model
