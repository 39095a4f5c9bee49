/*
 * Builds an Error from an Avahi code and avahi_strerror's text.
 */
#include "lib/avahi/error.hpp"

#include <avahi-common/error.h>

namespace quillet::avahi {

Error Error::of(int code) {
    return Error{code, avahi_strerror(code)};
}

}  // namespace quillet::avahi
