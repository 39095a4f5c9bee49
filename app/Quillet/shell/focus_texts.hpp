#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/QuilletKit/types/list_query.hpp"

// The texts of the focus filter: sample rates in kHz, the facet values read as numbers, and the
// chips that show an active focus.
namespace quillet::app {

// A sample rate given as decimal Hz, in kHz: whole numbers plainly ("48", "192"), others with one
// decimal as "%.1f" writes it ("44.1", "11.0", "22.1"). A text that is no number gives "0".
QString formatKHz(const QString& hz);

// A plain decimal integer with an optional leading "+" or "-"; nothing for any other text.
std::optional<std::int64_t> readInteger(std::string_view text);

// The chip texts of an active focus, in order: the sample rates ("44.1 kHz") and bit depths
// ("24-bit") in the order chosen, the genres, the labels, the folder ("📁 Jazz", "📁 top level"),
// then the year range ("1990–…", "…–2001").
QStringList focusChipTexts(const kit::ListQuery& focus);

}  // namespace quillet::app
