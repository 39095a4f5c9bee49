#include "lib/avahi/string_list.hpp"

#include <avahi-common/strlst.h>

namespace quillet::avahi {

// Avahi keeps a list newest first and writes it out in reverse, so adding the items in order
// puts them out in order.

void StringList::Free::operator()(AvahiStringList* list) const {
    avahi_string_list_free(list);
}

StringList::StringList(std::initializer_list<std::string> items) {
    for (const auto& item : items)
        add(item);
}

void StringList::add(const std::string& item) {
    list_.reset(avahi_string_list_add(list_.release(), item.c_str()));
}

void StringList::add_pair(const std::string& key, const std::string& value) {
    list_.reset(avahi_string_list_add_pair(list_.release(), key.c_str(), value.c_str()));
}

}  // namespace quillet::avahi
