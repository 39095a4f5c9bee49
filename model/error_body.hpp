#pragma once

#include <string>

#include "core/json/record.hpp"

namespace quillet::model {

// The JSON body of every error reply a handler gives.
struct ErrorBody {
    std::string error;
};

}  // namespace quillet::model

namespace quillet::json {

template <>
struct Record<model::ErrorBody> {
    using T = model::ErrorBody;
    static constexpr std::string_view name = "ErrorBody";
    static constexpr std::string_view description = "";
    static constexpr auto fields = std::tuple{field("error", &T::error)};
};

}  // namespace quillet::json
