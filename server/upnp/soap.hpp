#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

// SOAP actions and description fetches sent to UPnP devices. Each call blocks its thread for up
// to `device_timeout` and keeps no state: any thread may call, never an io thread.
namespace quillet::upnp {

// For one whole exchange with a device: connection, request, reply and body.
inline constexpr std::chrono::seconds device_timeout{5};

// The POST body of one action: the envelope around "<u:{action} xmlns:u=...>" + `arguments`
// (an XML fragment put in unchanged; callers escape the values in it).
std::string soap_envelope(std::string_view service_type, std::string_view action,
                          std::string_view arguments);
// The SOAPACTION header value: "\"{service_type}#{action}\"", quotes included.
std::string soap_action_header(std::string_view service_type, std::string_view action);

// Replies and error texts are made valid UTF-8 (each ill-formed sequence becomes U+FFFD).
// Sends one action. The reply body on a 2xx status; otherwise "{action}: {status}
// {errorDescription}" (the description empty when the reply has none), or the client's own text
// when no answer came. Redirects are not followed.
std::expected<std::string, std::string> soap(const std::string& control_url,
                                             std::string_view service_type, std::string_view action,
                                             std::string_view arguments);

// GET of a device description: the body whatever the status; an error text when no answer came.
// Redirects are not followed.
std::expected<std::string, std::string> fetch_description(const std::string& location);

// The signature of `soap`, so that drivers and descriptions can be tried against a fake device.
using SoapSender = std::function<std::expected<std::string, std::string>(
    const std::string& control_url, std::string_view service_type, std::string_view action,
    std::string_view arguments)>;

}  // namespace quillet::upnp
