#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/QuilletKit/types/schemas.hpp"

// The display texts of an album's credits: role titles, track lists and the lines built from them.
namespace quillet::ui {

// The title of a credit role key ("composer" gives "Composer", "performing orchestra" gives
// "Orchestra"); a key outside the table is capitalised word by word and not translated.
QString creditRoleTitle(const QString& role);

// "Track A2" for one position, "Tracks 1, 2, 3" for more; past eight positions the first eight
// end in "…". Nothing for no positions.
std::optional<QString> trackList(const std::vector<std::string>& positions);

// The line under a credited name in an album group: its detail and its track list, whichever
// are present, joined with " · " (an empty detail counts as present). Empty when neither is.
QString creditDetailLine(const kit::schemas::CreditName& name);

// The names of one group in a track's credits: "Name (detail)" or "Name", joined with ", ".
QString creditNamesText(const std::vector<kit::schemas::CreditName>& names);

// Each whitespace-separated word with its first letter upper case and the rest lower case.
QString capitalisedWords(const QString& text);

}  // namespace quillet::ui
