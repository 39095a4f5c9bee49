#pragma once

// Component schemas of the API document, derived from the record and enum declarations. Only
// the document builder and the schema tests include this header: it brings in nlohmann, which
// code that only writes or reads records never compiles.
//
//   compose<T>()       the object (or string enum) schema of T
//   schemas<T>(out)    appends the named schemas T refers to: its direct references in field
//                      order, then what each of those refers to in turn (names may repeat; the
//                      document keeps one per name)
//
// A type with its own form specialises `Schema<T>` with `property()` (the schema used where a
// field holds it) and, for a named type, `name`, `compose()` and `schemas(out)`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/record.hpp"

namespace quillet::json {

using SchemaJson = nlohmann::ordered_json;
using NamedSchemas = std::vector<std::pair<std::string, SchemaJson>>;

inline std::string schema_ref(std::string_view name) {
    return "#/components/schemas/" + std::string(name);
}

template <class T>
struct Schema;

// Plain types: the schema of a property holding them.
template <>
struct Schema<std::string> {
    static SchemaJson property() { return {{"type", "string"}}; }
};
template <>
struct Schema<bool> {
    static SchemaJson property() { return {{"type", "boolean"}}; }
};
template <>
struct Schema<std::int64_t> {
    static SchemaJson property() { return {{"type", "integer"}, {"format", "int64"}}; }
};
template <>
struct Schema<std::uint32_t> {
    static SchemaJson property() {
        return {{"type", "integer"}, {"format", "int32"}, {"minimum", 0}};
    }
};
template <>
struct Schema<std::uint64_t> {
    static SchemaJson property() {
        return {{"type", "integer"}, {"format", "int64"}, {"minimum", 0}};
    }
};
template <>
struct Schema<double> {
    static SchemaJson property() { return {{"type", "number"}, {"format", "double"}}; }
};
// A free-form value has no type.
template <>
struct Schema<Value> {
    static SchemaJson property() { return SchemaJson::object(); }
};

template <class T>
concept NamedSchema = requires {
    Schema<T>::name;
};

template <class T>
struct Schema<std::vector<T>> {
    static SchemaJson property() { return {{"type", "array"}, {"items", Schema<T>::property()}}; }
};

// Named types that a property type refers to (through lists and optionals).
template <class T>
struct References {
    static void add(NamedSchemas&) {}
    static void add_nested(NamedSchemas&) {}
};
template <NamedSchema T>
struct References<T> {
    static void add(NamedSchemas& out) {
        out.emplace_back(std::string(Schema<T>::name), Schema<T>::compose());
    }
    static void add_nested(NamedSchemas& out) { Schema<T>::schemas(out); }
};
template <class T>
struct References<std::vector<T>> : References<T> {};
template <class T>
struct References<std::optional<T>> : References<T> {};

namespace detail {

template <class T>
struct Nullable {
    static constexpr bool value = false;
};
template <class T>
struct Nullable<std::optional<T>> {
    static constexpr bool value = true;
    using inner = T;
};

// The property schema of a field: type, format, items, then its description. A nullable
// scalar or list gets the type list [type, "null"]; a nullable reference is a plain reference
// without a description, or a one-of of the described reference and null.
template <class Member>
SchemaJson field_property(std::string_view description) {
    if constexpr (Nullable<Member>::value) {
        using Inner = typename Nullable<Member>::inner;
        SchemaJson inner = Schema<Inner>::property();
        if (inner.contains("$ref")) {
            if (description.empty()) return inner;
            inner["description"] = description;
            return {{"oneOf", SchemaJson::array({std::move(inner), {{"type", "null"}}})}};
        }
        if (inner.contains("type")) inner["type"] = SchemaJson::array({inner["type"], "null"});
        if (!description.empty()) inner["description"] = description;
        return inner;
    } else {
        SchemaJson schema = Schema<Member>::property();
        if (!description.empty()) schema["description"] = description;
        return schema;
    }
}

}  // namespace detail

template <DeclaredRecord T>
struct Schema<T> {
    static constexpr std::string_view name = Record<T>::name;

    static SchemaJson property() { return {{"$ref", schema_ref(name)}}; }

    static SchemaJson compose() {
        SchemaJson schema = {{"type", "object"}};
        if constexpr (requires { Record<T>::description; }) {
            if (!Record<T>::description.empty()) schema["description"] = Record<T>::description;
        }
        SchemaJson required = SchemaJson::array();
        std::vector<std::pair<std::string, SchemaJson>> properties;
        detail::for_each_field<T>([&](const auto& f) {
            using M = typename std::remove_cvref_t<decltype(f)>::member_type;
            if (!detail::Nullable<M>::value && !f.options.defaulted) required.push_back(f.key);
            properties.emplace_back(std::string(f.key),
                                    detail::field_property<M>(f.options.description));
        });
        if (!required.empty()) schema["required"] = std::move(required);
        // The document lists properties in byte order of their names.
        std::sort(properties.begin(), properties.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        SchemaJson props = SchemaJson::object();
        for (auto& [key, value] : properties)
            props[key] = std::move(value);
        schema["properties"] = std::move(props);
        return schema;
    }

    static void schemas(NamedSchemas& out) {
        detail::for_each_field<T>([&](const auto& f) {
            using M = typename std::remove_cvref_t<decltype(f)>::member_type;
            References<M>::add(out);
        });
        detail::for_each_field<T>([&](const auto& f) {
            using M = typename std::remove_cvref_t<decltype(f)>::member_type;
            References<M>::add_nested(out);
        });
    }
};

template <DeclaredEnum T>
struct Schema<T> {
    static constexpr std::string_view name = Enum<T>::name;

    static SchemaJson property() { return {{"$ref", schema_ref(name)}}; }

    static SchemaJson compose() {
        SchemaJson schema = {{"type", "string"}};
        if constexpr (requires { Enum<T>::description; }) {
            if (!Enum<T>::description.empty()) schema["description"] = Enum<T>::description;
        }
        SchemaJson values = SchemaJson::array();
        for (const auto& [value, text] : Enum<T>::values)
            values.push_back(text);
        schema["enum"] = std::move(values);
        return schema;
    }

    static void schemas(NamedSchemas&) {}
};

template <NamedSchema T>
SchemaJson compose() {
    return Schema<T>::compose();
}

template <NamedSchema T>
void schemas(NamedSchemas& out) {
    Schema<T>::schemas(out);
}

}  // namespace quillet::json
