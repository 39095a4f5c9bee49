/*
 * Parses and dumps again, which drops whitespace but keeps member order.
 */
#include "model/schema_fixture.hpp"

namespace quillet::model::testing {

std::string schema_text(std::string_view pretty) {
    return json::SchemaJson::parse(pretty).dump();
}

}  // namespace quillet::model::testing
