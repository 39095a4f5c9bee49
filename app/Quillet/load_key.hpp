#pragma once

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

}  // namespace quillet::app
