/*
 * Wraps Avahi's name validators and its renaming after a collision. Each check hands a verdict and
 * a fixed error code to valid_or, which makes them a Result; the alternative names are copied out
 * of Avahi's memory by take. No server or loop is needed.
 */
#include "lib/avahi/names.hpp"

#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace quillet::avahi {

namespace {

// One TXT item is a length byte followed by "key=value".
constexpr std::size_t kTxtItemMax = 255;

Result<void> valid_or(bool valid, int error) {
    if (!valid) return std::unexpected(Error::of(error));
    return {};
}

// Takes an avahi_malloc'd text.
std::string take(char* text) {
    // A null text becomes an empty string, so an empty alternative means that Avahi proposed none.
    std::string copy = text != nullptr ? text : "";
    avahi_free(text);
    return copy;
}

}  // namespace

Result<void> check_service_name(const std::string& name) {
    return valid_or(avahi_is_valid_service_name(name.c_str()), AVAHI_ERR_INVALID_SERVICE_NAME);
}

Result<void> check_service_type(const std::string& type) {
    return valid_or(avahi_is_valid_service_type_strict(type.c_str()),
                    AVAHI_ERR_INVALID_SERVICE_TYPE);
}

Result<void> check_domain_name(const std::string& domain) {
    return valid_or(avahi_is_valid_domain_name(domain.c_str()), AVAHI_ERR_INVALID_DOMAIN_NAME);
}

Result<void> check_host_name(const std::string& label) {
    return valid_or(avahi_is_valid_host_name(label.c_str()), AVAHI_ERR_INVALID_HOST_NAME);
}

Result<void> check_fqdn(const std::string& name) {
    // Shares its error code with check_host_name, so the error alone does not tell which check
    // refused.
    return valid_or(avahi_is_valid_fqdn(name.c_str()), AVAHI_ERR_INVALID_HOST_NAME);
}

Result<void> check_txt_item(const std::string& key, const std::string& value) {
    // The 1 is for the "=": key "id" with a 252-byte value makes 255 and fits, 253 makes 256 and
    // is refused.
    return valid_or(key.size() + 1 + value.size() <= kTxtItemMax, AVAHI_ERR_INVALID_RECORD);
}

std::string alternative_host_name(const std::string& name) {
    return take(avahi_alternative_host_name(name.c_str()));
}

std::string alternative_service_name(const std::string& name) {
    return take(avahi_alternative_service_name(name.c_str()));
}

}  // namespace quillet::avahi
