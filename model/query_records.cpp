#include "model/query_records.hpp"

#include <array>

namespace quillet::model {

namespace {

template <class R, std::size_t N>
using Fields = std::array<QueryField<R>, N>;

constexpr Fields<SearchQuery, 2> search_fields = {{
    query_field<&SearchQuery::q>("q"),
    query_field<&SearchQuery::limit>("limit"),
}};
constexpr Fields<FeedQuery, 2> feed_fields = {{
    query_field<&FeedQuery::lang>("lang"),
    query_field<&FeedQuery::page>("page"),
}};
constexpr Fields<LangQuery, 1> lang_fields = {{
    query_field<&LangQuery::lang>("lang"),
}};
constexpr Fields<AboutQuery, 2> about_fields = {{
    query_field<&AboutQuery::lang>("lang"),
    query_field<&AboutQuery::refresh>("refresh"),
}};
constexpr Fields<ArtworkQuery, 1> artwork_fields = {{
    query_field<&ArtworkQuery::size>("size"),
}};
constexpr Fields<RescanQuery, 1> rescan_fields = {{
    query_field<&RescanQuery::full>("full"),
}};
constexpr Fields<AdminAlbumsQuery, 4> admin_albums_fields = {{
    query_field<&AdminAlbumsQuery::issue>("issue"),
    query_field<&AdminAlbumsQuery::q>("q"),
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
