#pragma once

#include <span>
#include <string_view>

// The order in which the API document writes its paths and its component schemas: every path and
// every component of the whole API, each list in ascending byte order. A path or component the
// server does not have yet is skipped; one missing from its list is written after the listed
// ones, in byte order (the document's tests refuse that).
namespace quillet::apidoc {

std::span<const std::string_view> path_order();
std::span<const std::string_view> component_order();

}  // namespace quillet::apidoc
