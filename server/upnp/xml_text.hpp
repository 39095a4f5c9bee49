#pragma once

#include <optional>
#include <string>
#include <string_view>

// The few pieces of XML that talking to UPnP devices needs: a text scanner for single element
// texts (not an XML parser) and escaping. Pure; any thread.
namespace quillet::upnp {

// The text of the first element, in document order and at any depth, whose local name (the name
// after any namespace prefix) is `name`, trimmed and with the five named entities decoded ("&amp;"
// last, once). Self-closing elements are passed over; an element without its closing tag ends the
// scan with none. Nested markup comes back as raw text.
std::optional<std::string> tag(std::string_view xml, std::string_view name);

// Replaces "&", "<", ">" and the double quote by their entities; apostrophes stay.
std::string escape(std::string_view text);

}  // namespace quillet::upnp
