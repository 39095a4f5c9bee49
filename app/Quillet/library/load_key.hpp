#pragma once

#include <optional>
#include <utility>

#include <QString>
#include <QtGlobal>

#include "app/QuilletKit/types/list_query.hpp"

namespace quillet::app {

// When a list page that follows the focus loads again: the library's change counter, the focus
// and the page's sort (empty on a page without a sort choice). Equal keys mean the list shown is
// still current; any difference (every field of the focus counts) asks for a new load.
struct LoadKey {
    qint64 version = 0;
    kit::ListQuery focus;
    QString sort;

    friend bool operator==(const LoadKey&, const LoadKey&) = default;
};

// The key of what a view loaded last (a change counter, a `LoadKey`, an id with a counter): a
// view asks again only when the key of what it should show differs from it.
template <class Key>
class LoadedKey {
  public:
    // True, with `key` kept as the loaded one, when it differs from the key loaded last (or
    // nothing was loaded yet); false when what is shown is still current.
    bool changesTo(Key key) {
        if (loaded_ == key) return false;
        loaded_ = std::move(key);
        return true;
    }
    // Forgets the key, so that the next `changesTo` loads whatever its key.
    void forget() { loaded_.reset(); }
    bool isLoaded() const { return loaded_.has_value(); }
    bool operator==(const Key& key) const { return loaded_ == key; }

  private:
    std::optional<Key> loaded_;
};

}  // namespace quillet::app
