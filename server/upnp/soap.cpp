/*
 * Builds SOAP requests and sends them, and description fetches, through one shared set of curl
 * limits. soap fills in the method, headers and envelope, performs the exchange and sorts the
 * outcome into a body or an error text. Whatever text comes from the exchange is decoded to valid
 * UTF-8 before it is returned or searched.
 */
#include "server/upnp/soap.hpp"

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "lib/curl/http_request.hpp"
#include "server/upnp/xml_text.hpp"

namespace quillet::upnp {

namespace {

// Device replies are small; a description or action reply past this is not a renderer's.
constexpr std::size_t max_reply = 1024 * 1024;

// A redirect could lead away from the device's own host, so none is followed.
curl::Request device_request(const std::string& url) {
    // Both kinds of request start here, so a changed limit applies to actions and descriptions
    // alike.
    curl::Request request;
    request.url = url;
    request.timeout = device_timeout;
    request.follow_redirects = false;
    request.max_body = max_reply;
    return request;
}

}  // namespace

std::string soap_envelope(std::string_view service_type, std::string_view action,
                          std::string_view arguments) {
    // The action names both the opening and the closing element, through {0}. Nothing is escaped
    // here.
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<s:Body><u:{0} xmlns:u=\"{1}\">{2}</u:{0}></s:Body></s:Envelope>",
        action, service_type, arguments);
}

std::string soap_action_header(std::string_view service_type, std::string_view action) {
    return fmt::format("\"{}#{}\"", service_type, action);
}

std::expected<std::string, std::string> soap(const std::string& control_url,
                                             std::string_view service_type, std::string_view action,
                                             std::string_view arguments) {
    curl::Request request = device_request(control_url);
    request.method = "POST";
    // The header and the envelope must name the same service and action, so both are built from
    // the same two arguments.
    request.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                       {"SOAPACTION", soap_action_header(service_type, action)}};
    request.body = soap_envelope(service_type, action, arguments);
    auto reply = curl::perform(request);
    if (!reply) return std::unexpected(text::decode_utf8_lossy(reply.error().message));
    // Devices write names in whatever encoding they like; the server goes on with UTF-8 only.
    std::string body = text::decode_utf8_lossy(reply->body);
    if (reply->status >= 200 && reply->status <= 299) return body;
    // A failed Seek might read "Seek: 500 Illegal seek target"; without an errorDescription it
    // ends after the status and a space.
    return std::unexpected(fmt::format("{}: {} {}", action, reply->status,
                                       tag(body, "errorDescription").value_or("")));
}

std::expected<std::string, std::string> fetch_description(const std::string& location) {
    auto reply = curl::perform(device_request(location));
    if (!reply) return std::unexpected(text::decode_utf8_lossy(reply.error().message));
    // The status is not looked at, so a 404 page also comes back as a body and the caller has to
    // judge the content.
    return text::decode_utf8_lossy(reply->body);
}

}  // namespace quillet::upnp
