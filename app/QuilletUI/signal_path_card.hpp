#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <string>
#include <string_view>
#include <vector>

#include "app/PlaybackKit/engine/signal_path.hpp"

// What the signal-path card shows: how the playing track's audio travels from the file to the
// device, and why it does not arrive unchanged. Pure presentation of values given by the caller.
namespace quillet::ui {

// One stage of the chain. Its identity is `kind` followed directly by `title`.
struct SignalStage {
    std::string kind;  // "source", "transport", "decoder", "processing", "output", "device", ...
    std::string title;
    std::string detail;
    bool lossless = true;

    std::string id() const { return kind + title; }
    bool operator==(const SignalStage&) const = default;
};

// The card's three inputs. The verdict and each stage's mark are shown as given: neither is
// derived from the other.
struct SignalPathCardContent {
    bool bitPerfect = false;
    std::vector<SignalStage> stages;  // in signal order, the source first
    std::vector<std::string> reasons;
    bool operator==(const SignalPathCardContent&) const = default;
};

// The content for an engine's path: its flag and reasons as they are, one stage per node.
SignalPathCardContent signalPathCardContent(const playback::SignalPath& path);

// The symbol name of a stage kind ("circle" for kinds outside the table); compared exactly.
QString signalStageIcon(std::string_view kind);
// The label of a stage kind: "Source", "Transport", "Decode" and "Processing" from the package's
// translations, "Output" and "Device" as they are, any other kind itself.
QString signalStageLabel(std::string_view kind);

struct SignalStageRow {
    QString caption;  // the label, upper-cased
    QString icon;     // symbol name
    QString title;
    QString detail;
    bool lossless = true;
    bool connectorBelow = false;  // every row but the last joins the next one
    bool operator==(const SignalStageRow&) const = default;
};

struct SignalPathCardLayout {
    bool bitPerfect = false;  // gold verdict, else warn
    QString verdict;          // "Bit-perfect" or "Not bit-perfect", translated
    QString verdictIcon;      // "checkmark.seal.fill" or "exclamationmark.triangle.fill"
    std::vector<SignalStageRow> rows;
    QStringList reasons;  // the box is shown only when there is one
};

SignalPathCardLayout layOutSignalPathCard(const SignalPathCardContent& content);

// The SignalPathCard's properties for a path: "bitPerfect", "stages" (maps with "kind",
// "title", "detail", "lossless") and "reasons". What the player views set on the card.
QVariantMap signalPathCardProperties(const playback::SignalPath& path);

// The layout as QML reads it: SignalPathLayout.of(bitPerfect, stages, reasons) gives a map with
// "bitPerfect", "verdict", "verdictIcon", "verdictGlyph", "rows" (maps with the fields of
// SignalStageRow plus "glyph") and "reasons"; the glyphs are those of SymbolGlyphs.
class SignalPathLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    Q_INVOKABLE static QVariantMap of(bool bitPerfect, const QVariantList& stages,
                                      const QStringList& reasons);
};

}  // namespace quillet::ui
