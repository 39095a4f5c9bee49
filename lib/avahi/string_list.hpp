#pragma once

#include <initializer_list>
#include <memory>
#include <string>

struct AvahiStringList;

namespace quillet::avahi {

// A list of texts as Avahi keeps them: TXT record items, interface names. Items come out in the
// order they were added. Move-only.
class StringList {
  public:
    StringList() = default;
    StringList(std::initializer_list<std::string> items);

    void add(const std::string& item);
    // Adds "key=value".
    void add_pair(const std::string& key, const std::string& value);

    // Avahi's list, still owned by this object; null while empty.
    AvahiStringList* get() const { return list_.get(); }
    // Hands Avahi's list over to the caller, who frees it with avahi_string_list_free.
    AvahiStringList* release() { return list_.release(); }

  private:
    struct Free {
        void operator()(AvahiStringList* list) const;
    };
    std::unique_ptr<AvahiStringList, Free> list_;
};

}  // namespace quillet::avahi
