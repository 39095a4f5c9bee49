/*
 * Turns the library's facets and the current focus into the rows of chips and the year choices of
 * the filter popover. Facets are loaded only while the popover is shown, once per library version;
 * each edit copies the focus, changes the copy and gives it back to the actions. Every path ends
 * in rebuild, which derives the rows anew from facets_ and the focus, so the selection marks are
 * not kept anywhere else.
 */
#include "app/Quillet/shell/focus_popover_model.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <QVariantList>
#include <QVariantMap>

#include "app/Quillet/shell/focus_texts.hpp"

namespace quillet::app {

namespace {

template <class T>
void toggled(std::vector<T>& list, const T& element) {
    if (const auto found = std::ranges::find(list, element); found != list.end())
        list.erase(found);
    else
        list.push_back(element);
}

// A text that is not an integer reads as 0. Marking a chip and toggling it both go through here,
// so they agree on the value.
std::int64_t integerOrZero(const std::string& value) {
    return readInteger(value).value_or(0);
}

}  // namespace

FocusPopoverModel::FocusPopoverModel(LibraryActions& actions, QObject* parent)
    : QObject(parent), actions_(actions) {}

void FocusPopoverModel::appear() {
    shown_ = true;
    refresh();
}

void FocusPopoverModel::disappear() {
    shown_ = false;
    loading_ = false;
    // An answer still on its way must not fill the closed popover again.
    loads_.supersede();
    // With no version remembered, the next appear loads again even if the library is unchanged.
    loadedVersion_.reset();
    facets_.reset();
    rebuild();
}

void FocusPopoverModel::refresh() {
    if (shown_ && loadedVersion_ != actions_.libraryVersion()) load();
    rebuild();
}

void FocusPopoverModel::load() {
    // A load still under way is abandoned, which counts as a failure: the spinner shows until
    // the new facets arrive. Facets that had arrived stay until then.
    if (loading_) facets_.reset();
    loading_ = true;
    // Noted when the load starts, not when it succeeds: a refresh during the load does not start
    // another, and a failed load is not repeated until the version changes or the popover is
    // opened again.
    loadedVersion_ = actions_.libraryVersion();
    actions_.server().facets(loads_.track<kit::schemas::Facets>([this](auto result) {
        loading_ = false;
        if (result)
            facets_ = std::move(*result);
        else
            facets_.reset();
        rebuild();
    }));
}

void FocusPopoverModel::rebuild() {
    const kit::ListQuery& focus = actions_.focus();
    QList<QVariantList> rows;
    // Cleared even without facets, so the year pickers then offer only "Any".
    years_.clear();
    if (facets_) {
        using Label = std::function<QString(const std::string&)>;
        using Selected = std::function<bool(const std::string&)>;
        // Adds one row of kind, title and chips. The kind is the same word that toggle later
        // receives, so the two lists of names have to match.
        const auto group = [&](const char* kind, const QString& title,
                               const std::vector<kit::schemas::FacetValue>& values,
                               std::size_t limit, const Label& label, const Selected& selected) {
            QVariantList chips;
            for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
                const kit::schemas::FacetValue& facet = values[i];
                // A genre "Jazz" with 12 entries shows as "Jazz  12"; the bare value travels
                // beside the text, because toggle needs it without the count.
                chips.append(QVariantMap{
                    {QStringLiteral("text"),
                     label(facet.value) + QStringLiteral("  ") + QString::number(facet.count)},
                    {QStringLiteral("value"), QString::fromStdString(facet.value)},
                    {QStringLiteral("selected"), selected(facet.value)}});
            }
            rows.append({QString::fromLatin1(kind), title, chips});
        };
        const auto contains = [](const auto& list, const auto& element) {
            return std::ranges::find(list, element) != list.end();
        };
        const kit::schemas::Facets& facets = *facets_;
        constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
        // The rows for sample rate and bit depth are there even when they have no chips, unlike
        // the groups below.
        group(
            "sampleRate", tr("Sample rate"), facets.sampleRates, all,
            [](const std::string& value) {
                return formatKHz(QString::fromStdString(value)) + QStringLiteral(" kHz");
            },
            [&](const std::string& value) {
                return contains(focus.sampleRates, integerOrZero(value));
            });
        group(
            "bits", tr("Bit depth"), facets.bits, all,
            [](const std::string& value) {
                return QString::fromStdString(value) + QStringLiteral("-bit");
            },
            [&](const std::string& value) { return contains(focus.bits, integerOrZero(value)); });
        const auto plain = [](const std::string& value) { return QString::fromStdString(value); };
        // Genres and labels are cut to the first maxNamedChips in the order received, so a
        // selected value further down has no chip here though it still filters.
        if (!facets.genres.empty())
            group("genre", tr("Genre"), facets.genres, maxNamedChips, plain,
                  [&](const std::string& value) { return contains(focus.genres, value); });
        if (!facets.labels.empty())
            group("label", tr("Label"), facets.labels, maxNamedChips, plain,
                  [&](const std::string& value) { return contains(focus.labels, value); });
        // With a single folder there is nothing to choose between.
        if (facets.folders.size() >= 2)
            group(
                "folder", tr("Folder"), facets.folders, all,
                [](const std::string& value) {
                    // An empty name is a real value, the top level. It differs from a focus
                    // without a folder, so this chip is not marked when no folder is chosen.
                    return value.empty() ? tr("(top level)") : QString::fromStdString(value);
                },
                [&](const std::string& value) { return focus.folder == value; });

        // The pickers offer every year from the first to the last the library has, also the
        // years between that no album carries.
        const std::vector<kit::schemas::FacetValue>& years = facets.years;
        if (!years.empty()) {
            // Only the two ends of the list are read, and either may be the smaller: 1971 first
            // and 1969 last give 1969, 1970 and 1971. If one of them is not a number, no years are
            // offered.
            const auto first = readInteger(years.front().value);
            const auto last = readInteger(years.back().value);
            if (first && last)
                for (std::int64_t year = std::min(*first, *last); year <= std::max(*first, *last);
                     ++year)
                    years_.append(year);
        }
    }
    // The rows are set before the signal, so whoever reacts to it finds them up to date.
    groups_.setRows(std::move(rows));
    emit changed();
}

QStringList FocusPopoverModel::yearOptions() const {
    QStringList options{tr("Any")};
    for (const std::int64_t year : years_)
        options << QString::number(year);
    return options;
}

int FocusPopoverModel::yearIndex(const std::optional<std::int64_t>& year) const {
    // Position 0 is "Any", so the years are shifted by one; a year the library does not offer
    // gives -1, which selects no entry.
    if (!year) return 0;
    const qsizetype index = years_.indexOf(*year);
    return index < 0 ? -1 : int(index) + 1;
}

std::optional<std::int64_t> FocusPopoverModel::yearAt(int index) const {
    // The reverse of yearIndex: with the years 1969 to 1971, index 2 gives years_[1], which is
    // 1970.
    if (index <= 0 || index > years_.size()) return std::nullopt;
    return years_[index - 1];
}

void FocusPopoverModel::change(kit::ListQuery focus) {
    // The focus has to be set first, since rebuild reads it back from the actions to mark the
    // chips.
    actions_.setFocus(focus);
    rebuild();
}

void FocusPopoverModel::toggle(const QString& kind, const QString& value) {
    // The edits go to a copy, so an unknown kind returns below with the focus untouched.
    kit::ListQuery focus = actions_.focus();
    const std::string text = value.toStdString();
    if (kind == QLatin1String("sampleRate"))
        toggled(focus.sampleRates, integerOrZero(text));
    else if (kind == QLatin1String("bits"))
        toggled(focus.bits, integerOrZero(text));
    else if (kind == QLatin1String("genre"))
        toggled(focus.genres, text);
    else if (kind == QLatin1String("label"))
        toggled(focus.labels, text);
    else if (kind == QLatin1String("folder"))
        focus.folder = focus.folder == text ? std::nullopt : std::optional(text);
    else
        return;
    change(std::move(focus));
}

void FocusPopoverModel::setYearFrom(int index) {
    // An index outside the list, such as the -1 of an unlisted year, is ignored; yearAt would turn
    // it into no bound and wipe the filter.
    if (index < 0 || index > years_.size()) return;
    kit::ListQuery focus = actions_.focus();
    focus.yearFrom = yearAt(index);
    change(std::move(focus));
}

void FocusPopoverModel::setYearTo(int index) {
    // The same guard as for the first year. The two bounds are not compared, so the end may lie
    // before the start.
    if (index < 0 || index > years_.size()) return;
    kit::ListQuery focus = actions_.focus();
    focus.yearTo = yearAt(index);
    change(std::move(focus));
}

void FocusPopoverModel::clear() {
    change(kit::ListQuery());
}

}  // namespace quillet::app
