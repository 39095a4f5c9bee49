/*
 * Describes query keys as parameter objects for the API document, one object per key, with the
 * schema chosen by the key's value type.
 */
#include "model/query_parameters.hpp"

namespace quillet::model {

namespace detail {

json::SchemaJson query_parameter(const QueryKey& key, std::string_view description) {
    json::SchemaJson object = {{"name", key.name}, {"in", "query"}};
    // A key without a description gets no description member instead of an empty one; required is
    // written even when false.
    if (!description.empty()) object["description"] = description;
    object["required"] = key.required;
    switch (key.type) {
        case QueryValueType::signed64:
            object["schema"] = {{"type", "integer"}, {"format", "int64"}};
            break;
        // The minimum of 0 carries the unsignedness, which int32 alone does not express.
        case QueryValueType::unsigned32:
            object["schema"] = {{"type", "integer"}, {"format", "int32"}, {"minimum", 0}};
            break;
        case QueryValueType::boolean:
            object["schema"] = {{"type", "boolean"}};
            break;
        case QueryValueType::text:
            object["schema"] = {{"type", "string"}};
            break;
    }
    return object;
}

}  // namespace detail

json::SchemaJson list_query_parameters() {
    return query_parameters<ListQuery>();
}

}  // namespace quillet::model
