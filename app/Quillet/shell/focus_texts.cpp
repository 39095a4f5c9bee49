/*
 * Turns the values of a focus into the short texts that the user reads, and reads numbers back
 * from text. Both readers strip one leading plus, which `std::from_chars` does not accept, and
 * take the text only if all of it was parsed.
 */
#include "app/Quillet/shell/focus_texts.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include <QCoreApplication>

namespace quillet::app {

namespace {

// The whole text as a decimal floating-point number (an optional sign first); 0 otherwise.
double readNumber(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.starts_with('+')) return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An error means no number or one out of range; an early `end` means trailing text, as in
    // "44100x".
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

QString yearOrEllipsis(const std::optional<std::int64_t>& year) {
    return year ? QString::number(*year) : QStringLiteral(u"\u2026");
}

}  // namespace

QString formatKHz(const QString& hz) {
    const std::string text = hz.toStdString();
    const double k = readNumber(text) / 1000.0;
    // Rounded half away from zero, as std::round does: a whole number stays as it is.
    if (k == 0) return QStringLiteral("0");
    // 48000 gives 48, equal to its rounded self, so "48"; 44100 gives 44.1 and goes on to the line
    // below.
    if (k == std::round(k)) return QString::number(k, 'f', 0);
    return QString::asprintf("%.1f", k);
}

std::optional<std::int64_t> readInteger(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.starts_with('+')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Zero is a valid result here, so a failure returns nothing instead.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

QStringList focusChipTexts(const kit::ListQuery& focus) {
    QStringList chips;
    for (const std::int64_t rate : focus.sampleRates)
        chips << formatKHz(QString::number(rate)) + QStringLiteral(" kHz");
    for (const std::int64_t bits : focus.bits)
        chips << QString::number(bits) + QStringLiteral("-bit");
    for (const std::string& genre : focus.genres)
        chips << QString::fromStdString(genre);
    for (const std::string& label : focus.labels)
        chips << QString::fromStdString(label);
    // An unset folder adds no chip, while an empty one is the top level and does.
    if (focus.folder)
        chips << QStringLiteral(u"\U0001F4C1 ") +
                     (focus.folder->empty()
                          ? QCoreApplication::translate("quillet::app::FocusChips", "top level")
                          : QString::fromStdString(*focus.folder));
    // Either bound is enough for the single range chip; the open side becomes an ellipsis.
    if (focus.yearFrom || focus.yearTo)
        chips << yearOrEllipsis(focus.yearFrom) + QStringLiteral(u"\u2013") +
                     yearOrEllipsis(focus.yearTo);
    return chips;
}

}  // namespace quillet::app
