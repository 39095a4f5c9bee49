#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// Reading a URL query string into a record: one reader for every query record, so they all split,
// decode and refuse alike.
namespace quillet::model {

enum class QueryValueType { text, signed64, unsigned32, boolean };

struct QueryKey {
    std::string_view name;
    QueryValueType type = QueryValueType::text;
    bool required = false;
};

using QueryValue = std::variant<std::string, std::int64_t, std::uint32_t, bool>;

// One key of a query record: its reading rule and where its value goes.
template <class R>
struct QueryField {
    QueryKey key;
    void (*store)(R& record, QueryValue& value);
    std::string_view description = {};
};

// The keys of one query record, in field order: specialise with
// `static std::span<const QueryField<R>> fields();`.
template <class R>
struct QueryFields;

namespace detail {

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using owner = R;
    using type = T;
};

template <class T>
struct QueryValueOf;
template <>
struct QueryValueOf<std::string> : std::integral_constant<QueryValueType, QueryValueType::text> {};
template <>
struct QueryValueOf<std::int64_t>
    : std::integral_constant<QueryValueType, QueryValueType::signed64> {};
template <>
struct QueryValueOf<std::uint32_t>
    : std::integral_constant<QueryValueType, QueryValueType::unsigned32> {};
template <>
struct QueryValueOf<bool> : std::integral_constant<QueryValueType, QueryValueType::boolean> {};

template <class T>
struct Unwrapped {
    using type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
    using type = T;
};

}  // namespace detail

// The field for a record member: a `std::optional` member may be absent; a plain `std::string`
// member is a required text.
template <auto Member>
constexpr auto query_field(std::string_view name, std::string_view description = {}) {
    using R = typename detail::MemberOf<decltype(Member)>::owner;
    using T = typename detail::MemberOf<decltype(Member)>::type;
    using V = typename detail::Unwrapped<T>::type;
    return QueryField<R>{
        {name, detail::QueryValueOf<V>::value, std::is_same_v<T, std::string>},
        [](R& record, QueryValue& value) { record.*Member = std::get<V>(std::move(value)); },
        description};
}

// Splits the query string (the text after "?") into "&"-separated pairs, skipping empty ones;
// "+" is a space and "%XX" a byte, and bytes that do not form UTF-8 become U+FFFD. Unknown keys
// are skipped. Gives one value per known key (none when it was absent), or the first failure:
// "duplicate field `{key}`", "{key}: {reason}" or "missing field `{key}`".
std::expected<std::vector<std::optional<QueryValue>>, std::string> read_query_pairs(
    std::string_view query, std::span<const QueryKey> keys);

// Reads a query string into the record R that `QueryFields<R>` describes.
template <class R>
std::expected<R, std::string> read_query(std::string_view query) {
    const auto fields = QueryFields<R>::fields();
    std::vector<QueryKey> keys;
    keys.reserve(fields.size());
    for (const auto& field : fields)
        keys.push_back(field.key);
    auto values = read_query_pairs(query, keys);
    if (!values) return std::unexpected(std::move(values.error()));
    R out{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (auto& value = (*values)[i]) fields[i].store(out, *value);
    }
    return out;
}

}  // namespace quillet::model
