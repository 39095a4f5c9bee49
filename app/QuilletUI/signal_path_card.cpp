/*
 * Turns a playback path into what the signal-path card draws, in two halves joined by QML values.
 * signalPathCardProperties flattens an engine path into maps and lists; SignalPathLayout::of reads
 * such values back into SignalPathCardContent, lets layOutSignalPathCard choose texts and icons,
 * and flattens the result again with glyphs added. The keys "kind", "title", "detail" and
 * "lossless" are written in one half and read in the other, so they must stay the same in both.
 * Nothing is stored between calls.
 */
#include "app/QuilletUI/signal_path_card.hpp"

#include <QCoreApplication>
#include <QVariantList>
#include <array>

#include "app/QuilletUI/symbol_glyphs.hpp"

namespace quillet::ui {
namespace {

// One row of the table below. `label` is the English source text; `translated` tells whether it is
// looked up in the translations or shown as it stands.
struct StageKind {
    std::string_view kind;
    const char* icon;
    const char* label;
    bool translated;
};

// QT_TRANSLATE_NOOP just marks a label for extraction under the context "SignalPathCard" and
// leaves the text as it is; signalStageLabel looks it up later with the same context, so the two
// names must match.
constexpr std::array stageKinds{
    StageKind{"source", "waveform", QT_TRANSLATE_NOOP("SignalPathCard", "Source"), true},
    StageKind{"transport", "network", QT_TRANSLATE_NOOP("SignalPathCard", "Transport"), true},
    StageKind{"decoder", "cpu", QT_TRANSLATE_NOOP("SignalPathCard", "Decode"), true},
    StageKind{"processing", "slider.horizontal.3",
              QT_TRANSLATE_NOOP("SignalPathCard", "Processing"), true},
    StageKind{"output", "point.3.connected.trianglepath.dotted", "Output", false},
    StageKind{"device", "speaker.fill", "Device", false},
};

// The result points into the constant table, so it stays valid; it is null for a kind that is not
// there. The comparison is case-sensitive, so "Source" is not found.
const StageKind* findKind(std::string_view kind) {
    for (const auto& entry : stageKinds)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

SignalPathCardContent signalPathCardContent(const playback::SignalPath& path) {
    SignalPathCardContent content;
    content.bitPerfect = path.bitPerfect;
    content.reasons = path.reasons;
    for (const auto& node : path.nodes)
        content.stages.push_back({node.kind, node.title, node.detail, node.lossless});
    return content;
}

QString signalStageIcon(std::string_view kind) {
    const auto* entry = findKind(kind);
    return QString::fromLatin1(entry ? entry->icon : "circle");
}

QString signalStageLabel(std::string_view kind) {
    const auto* entry = findKind(kind);
    // The length is passed along because a string_view need not end in a null character.
    if (!entry) return QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
    // Looked up at the time of the call, so a layout made after a language change has the new
    // text.
    if (entry->translated) return QCoreApplication::translate("SignalPathCard", entry->label);
    return QString::fromLatin1(entry->label);
}

SignalPathCardLayout layOutSignalPathCard(const SignalPathCardContent& content) {
    SignalPathCardLayout layout;
    layout.bitPerfect = content.bitPerfect;
    layout.verdict = content.bitPerfect
                         ? QCoreApplication::translate("SignalPathCard", "Bit-perfect")
                         : QCoreApplication::translate("SignalPathCard", "Not bit-perfect");
    layout.verdictIcon = content.bitPerfect ? QStringLiteral("checkmark.seal.fill")
                                            : QStringLiteral("exclamationmark.triangle.fill");
    for (std::size_t i = 0; i < content.stages.size(); ++i) {
        const auto& stage = content.stages[i];
        // The label is translated first and upper-cased after: "decoder" becomes "Decode", then
        // "DECODE" when no translation is loaded. Of three stages the first two get a connector.
        layout.rows.push_back({
            .caption = signalStageLabel(stage.kind).toUpper(),
            .icon = signalStageIcon(stage.kind),
            .title = text(stage.title),
            .detail = text(stage.detail),
            .lossless = stage.lossless,
            .connectorBelow = i + 1 < content.stages.size(),
        });
    }
    for (const auto& reason : content.reasons)
        layout.reasons.push_back(text(reason));
    return layout;
}

QVariantMap signalPathCardProperties(const playback::SignalPath& path) {
    const SignalPathCardContent content = signalPathCardContent(path);
    QVariantList stages;
    for (const auto& stage : content.stages)
        stages.push_back(QVariantMap{{QStringLiteral("kind"), text(stage.kind)},
                                     {QStringLiteral("title"), text(stage.title)},
                                     {QStringLiteral("detail"), text(stage.detail)},
                                     {QStringLiteral("lossless"), stage.lossless}});
    QStringList reasons;
    for (const auto& reason : content.reasons)
        reasons.push_back(text(reason));
    return {{QStringLiteral("bitPerfect"), content.bitPerfect},
            {QStringLiteral("stages"), stages},
            {QStringLiteral("reasons"), reasons}};
}

QVariantMap SignalPathLayout::of(bool bitPerfect, const QVariantList& stages,
                                 const QStringList& reasons) {
    SignalPathCardContent content;
    content.bitPerfect = bitPerfect;
    for (const QVariant& entry : stages) {
        // An entry that is not a map becomes an empty one: a stage with empty texts, the "circle"
        // icon and, by the default below, lossless true.
        const QVariantMap stage = entry.toMap();
        content.stages.push_back({stage.value(QStringLiteral("kind")).toString().toStdString(),
                                  stage.value(QStringLiteral("title")).toString().toStdString(),
                                  stage.value(QStringLiteral("detail")).toString().toStdString(),
                                  stage.value(QStringLiteral("lossless"), true).toBool()});
    }
    for (const QString& reason : reasons)
        content.reasons.push_back(reason.toStdString());

    // The layout holds symbol names; the glyphs are looked up here, when it becomes a map, so
    // layOutSignalPathCard itself does without SymbolGlyphs.
    const SignalPathCardLayout layout = layOutSignalPathCard(content);
    QVariantList rows;
    for (const auto& row : layout.rows)
        rows.push_back(QVariantMap{{QStringLiteral("caption"), row.caption},
                                   {QStringLiteral("icon"), row.icon},
                                   {QStringLiteral("glyph"), SymbolGlyphs::glyph(row.icon)},
                                   {QStringLiteral("title"), row.title},
                                   {QStringLiteral("detail"), row.detail},
                                   {QStringLiteral("lossless"), row.lossless},
                                   {QStringLiteral("connectorBelow"), row.connectorBelow}});
    return {{QStringLiteral("bitPerfect"), layout.bitPerfect},
            {QStringLiteral("verdict"), layout.verdict},
            {QStringLiteral("verdictIcon"), layout.verdictIcon},
            {QStringLiteral("verdictGlyph"), SymbolGlyphs::glyph(layout.verdictIcon)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("reasons"), layout.reasons}};
}

}  // namespace quillet::ui
