#pragma once

#include <string>

#include "lib/avahi/error.hpp"

// Avahi's rules for DNS-SD names, and the names it proposes after a collision.
namespace quillet::avahi {

// Each check gives Avahi's error for the kind of name it refuses.
Result<void> check_service_name(const std::string& name);  // an instance name, at most 63 bytes
Result<void> check_service_type(const std::string& type);  // "_name._tcp", strictly
Result<void> check_domain_name(const std::string& domain);
Result<void> check_host_name(const std::string& label);  // one label, without the domain
Result<void> check_fqdn(const std::string& name);        // a host name with its domain
// One TXT item "key=value" fits in a record string (at most 255 bytes).
Result<void> check_txt_item(const std::string& key, const std::string& value);

// The next name to try once `name` is taken: "host" gives "host-2", "host-2" gives "host-3".
std::string alternative_host_name(const std::string& name);
// Likewise for an instance name: "Name" gives "Name #2".
std::string alternative_service_name(const std::string& name);

}  // namespace quillet::avahi
