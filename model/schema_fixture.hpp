#pragma once

// Helpers shared by the component schema tests.

#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"

namespace quillet::model::testing {

// The schema compact and in the document's member order, from JSON text written for reading.
std::string schema_text(std::string_view pretty);

// The names a record hands the document builder, in order.
template <class T>
std::vector<std::string> referenced_names() {
    json::NamedSchemas named;
    json::schemas<T>(named);
    std::vector<std::string> names;
    for (const auto& [name, schema] : named)
        names.push_back(name);
    return names;
}

}  // namespace quillet::model::testing
