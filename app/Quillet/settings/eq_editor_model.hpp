#pragma once

#include <functional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "app/PlaybackKit/output/eq_settings.hpp"

namespace quillet::app {

// The geometry of the equaliser graph: a logarithmic frequency axis from 20 Hz at the left edge
// to 20 kHz at the right, and a level axis with +7 dB 16 points below the top, 0 dB in the
// middle and -7 dB 16 points above the bottom.
namespace eq_graph {

inline constexpr int kCurvePoints = 121;
// The display always draws the response at this rate, whatever the device runs at.
inline constexpr double kDisplayRate = 48000.0;

struct Band {
    const char* name;
    double hz;
    double playback::EQSettings::*gain;
};
// Low, Mid and High, in display order.
const std::vector<Band>& bands();

double xOf(double hz, double width);
double yOf(double db, double height);
// The level at a pointer's y (the inverse of `yOf`).
double levelAt(double y, double height);
// The gain a handle dragged to `level` sets: -6 below -6, else capped at +6 and rounded to the
// nearest 0.5 dB (halves away from zero).
double gainForLevel(double level);
// "+1.5 dB", "-6.0 dB", "+0.0 dB".
QString gainText(double gain);
// The response of `settings` at 121 frequencies, placed on a graph of the given size. The level is
// the cut response plus the headroom, so a boosting setting shows its uncut shape.
std::vector<QPointF> responseCurve(const playback::EQSettings& settings, double width,
                                   double height);

}  // namespace eq_graph

// The equaliser editor's logic: the on/off switch and its bit-perfect caption, the response curve
// and the band handles on a graph whose size the view sets, dragging a handle, the accessibility
// steps and Reset. It edits a value it does not own through a binding: it reads the whole value
// each time and writes whole values back; the owner calls `boundValueChanged()` when the value
// changed elsewhere.
//
// Thread: the main thread.
class EQEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the binding it edits")

    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool flat READ flat NOTIFY settingsChanged)
    Q_PROPERTY(bool resetEnabled READ resetEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY settingsChanged)
    Q_PROPERTY(QStringList bandNames READ bandNames CONSTANT)
    Q_PROPERTY(QStringList gainTexts READ gainTexts NOTIFY settingsChanged)
    Q_PROPERTY(int dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(qreal graphWidth READ graphWidth WRITE setGraphWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal graphHeight READ graphHeight WRITE setGraphHeight NOTIFY geometryChanged)
    Q_PROPERTY(QList<QPointF> curve READ curve NOTIFY curveChanged)
    Q_PROPERTY(QList<QPointF> handles READ handles NOTIFY curveChanged)
    Q_PROPERTY(QList<qreal> markers READ markers NOTIFY geometryChanged)

  public:
    struct Binding {
        std::function<playback::EQSettings()> read;
        std::function<void(const playback::EQSettings&)> write;
    };

    explicit EQEditorModel(Binding binding, QObject* parent = nullptr);

    playback::EQSettings settings() const { return binding_.read(); }
    bool enabled() const { return settings().enabled; }
    // Turning the switch writes the settings with only `enabled` changed.
    void setEnabled(bool enabled);
    bool flat() const { return settings().isFlat(); }
    bool resetEnabled() const { return !flat(); }
    QString caption() const;
    QStringList bandNames() const;
    QStringList gainTexts() const;
    int dragging() const { return dragging_; }

    qreal graphWidth() const { return width_; }
    void setGraphWidth(qreal width);
    qreal graphHeight() const { return height_; }
    void setGraphHeight(qreal height);
    QList<QPointF> curve() const;
    // The handles' centres, in band order: each at its band's frequency and its own gain.
    QList<QPointF> handles() const;
    // The band markers' x, in band order.
    QList<qreal> markers() const;

    // One change of a drag on `band`'s handle with the pointer at `y` in the graph: switches the
    // equaliser on, then sets the band's gain from the pointer's level.
    Q_INVOKABLE void drag(int band, qreal y);
    Q_INVOKABLE void endDrag();
    // The accessibility steps: 0.5 dB up or down, within -6 ... +6, without switching on.
    Q_INVOKABLE void increment(int band);
    Q_INVOKABLE void decrement(int band);
    // All gains to 0; the switch stays as it is.
    Q_INVOKABLE void reset();

    // The bound value changed elsewhere.
    void boundValueChanged();

  signals:
    void settingsChanged();
    void curveChanged();
    void draggingChanged();
    void geometryChanged();

  private:
    void write(const playback::EQSettings& settings);
    void step(int band, double delta);
    void setDragging(int band);

    Binding binding_;
    int dragging_ = -1;
    qreal width_ = 0;
    qreal height_ = 180;
};

}  // namespace quillet::app
