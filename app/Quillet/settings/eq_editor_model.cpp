/*
 * Draws a three-band equaliser as a curve with handles and turns pointer positions back into
 * gains. The `eq_graph` functions are plain conversions between frequency, decibels and pixels;
 * the model adds the graph size, the drag state and the signals. An edit takes the current
 * settings, changes a copy and passes it to `write()`, which hands it to the binding and then
 * signals. Changes made outside the editor show only when the owner calls `boundValueChanged()`.
 */
#include "app/Quillet/settings/eq_editor_model.hpp"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>

namespace quillet::app {

namespace eq_graph {

namespace {

constexpr double kLowestHz = 20.0;
// A frequency ratio, not a number of decades: 20 Hz times 1000 is 20 kHz.
constexpr double kDecades = 1000.0;  // 20 Hz ... 20 kHz
constexpr double kInset = 16.0;
// With the span of 14, the graph runs from +7 dB at the top to -7 dB at the bottom.
constexpr double kTopDB = 7.0;
constexpr double kSpanDB = 14.0;

}  // namespace

// The order here is the band number that `drag` and `step` take, and the order of every list the
// model returns. The names are only marked for translation; `bandNames()` translates them on each
// call.
const std::vector<Band>& bands() {
    static const std::vector<Band> table = {
        {QT_TRANSLATE_NOOP("EQEditor", "Low"), playback::EQSettings::kLowHz,
         &playback::EQSettings::low},
        {QT_TRANSLATE_NOOP("EQEditor", "Mid"), playback::EQSettings::kMidHz,
         &playback::EQSettings::mid},
        {QT_TRANSLATE_NOOP("EQEditor", "High"), playback::EQSettings::kHighHz,
         &playback::EQSettings::high},
    };
    return table;
}

// Equal ratios take equal widths: 200 Hz is ten times the lowest frequency and lies a third of the
// way across.
double xOf(double hz, double width) {
    return width * std::log(hz / kLowestHz) / std::log(kDecades);
}

// Pixels grow downwards while gain grows upwards. At height 180, +7 dB is at 16, 0 dB at 90 and -7
// dB at 164.
double yOf(double db, double height) {
    return kInset + (height - 2 * kInset) * (kTopDB - db) / kSpanDB;
}

// The inverse of `yOf`. A pointer beyond the insets gives a level past 7 dB either way, which
// `gainForLevel` then limits.
double levelAt(double y, double height) {
    return (1 - (y - kInset) / (height - 2 * kInset)) * kSpanDB - kTopDB;
}

double gainForLevel(double level) {
    if (level < playback::EQSettings::kMinDB) return playback::EQSettings::kMinDB;
    // Doubling, rounding and halving snaps to half decibels: 2.3 becomes 4.6, then 5, then 2.5.
    return std::round(std::min(level, playback::EQSettings::kMaxDB) * 2) / 2;
}

QString gainText(double gain) {
    return QString::asprintf("%+.1f dB", gain);
}

std::vector<QPointF> responseCurve(const playback::EQSettings& settings, double width,
                                   double height) {
    std::vector<QPointF> points;
    points.reserve(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) {
        // Steps by a constant ratio, so the points are evenly spaced across the width; dividing by
        // one less than the count puts the last one exactly on 20 kHz.
        const double hz = kLowestHz * std::pow(kDecades, double(i) / (kCurvePoints - 1));
        // The headroom moves the whole curve by one amount. Handles are placed by gain alone, so
        // they need not lie on the curve.
        const double level =
            settings.responseDB(hz, kDisplayRate) + settings.headroomDB(kDisplayRate);
        points.emplace_back(xOf(hz, width), yOf(level, height));
    }
    return points;
}

}  // namespace eq_graph

EQEditorModel::EQEditorModel(Binding binding, QObject* parent)
    : QObject(parent), binding_(std::move(binding)) {}

void EQEditorModel::setEnabled(bool enabled) {
    auto value = settings();
    value.enabled = enabled;
    write(value);
}

QString EQEditorModel::caption() const {
    return settings().isActive()
               ? tr("On: shapes the sound with 64-bit filters, automatic headroom and dither. "
                    "Not bit-perfect while on.")
               : tr("Off or flat: the EQ is not in the signal path, playback stays "
                    "bit-perfect.");
}

QStringList EQEditorModel::bandNames() const {
    QStringList names;
    for (const auto& band : eq_graph::bands())
        names << QCoreApplication::translate("EQEditor", band.name);
    return names;
}

QStringList EQEditorModel::gainTexts() const {
    const auto value = settings();
    QStringList texts;
    for (const auto& band : eq_graph::bands())
        texts << eq_graph::gainText(value.*band.gain);
    return texts;
}

void EQEditorModel::setGraphWidth(qreal width) {
    if (width == width_) return;
    width_ = width;
    emit geometryChanged();
    emit curveChanged();
}

void EQEditorModel::setGraphHeight(qreal height) {
    if (height == height_) return;
    height_ = height;
    emit geometryChanged();
    emit curveChanged();
}

QList<QPointF> EQEditorModel::curve() const {
    const auto points = eq_graph::responseCurve(settings(), width_, height_);
    return {points.begin(), points.end()};
}

QList<QPointF> EQEditorModel::handles() const {
    const auto value = settings();
    QList<QPointF> centres;
    for (const auto& band : eq_graph::bands())
        centres << QPointF(eq_graph::xOf(band.hz, width_),
                           eq_graph::yOf(value.*band.gain, height_));
    return centres;
}

QList<qreal> EQEditorModel::markers() const {
    QList<qreal> xs;
    for (const auto& band : eq_graph::bands())
        xs << eq_graph::xOf(band.hz, width_);
    return xs;
}

void EQEditorModel::drag(int band, qreal y) {
    if (band < 0 || band >= int(eq_graph::bands().size())) return;
    setDragging(band);
    auto value = settings();
    value.enabled = true;
    write(value);
    // Read again after switching on, so the gain is added to what the binding now holds and not to
    // the copy from before the first write.
    value = settings();
    value.*eq_graph::bands()[std::size_t(band)].gain =
        eq_graph::gainForLevel(eq_graph::levelAt(y, height_));
    write(value);
}

void EQEditorModel::endDrag() {
    setDragging(-1);
}

void EQEditorModel::increment(int band) {
    step(band, 0.5);
}

void EQEditorModel::decrement(int band) {
    step(band, -0.5);
}

void EQEditorModel::step(int band, double delta) {
    if (band < 0 || band >= int(eq_graph::bands().size())) return;
    auto value = settings();
    double& gain = value.*eq_graph::bands()[std::size_t(band)].gain;
    // Unlike a drag, a step neither snaps to the half-decibel grid nor turns the equaliser on: 1.3
    // goes up to 1.8.
    gain = std::clamp(gain + delta, playback::EQSettings::kMinDB, playback::EQSettings::kMaxDB);
    write(value);
}

void EQEditorModel::reset() {
    auto value = settings();
    // Flattens the bands but leaves the on/off switch as it was.
    value.low = value.mid = value.high = 0;
    write(value);
}

void EQEditorModel::boundValueChanged() {
    emit settingsChanged();
    emit curveChanged();
}

void EQEditorModel::write(const playback::EQSettings& settings) {
    // The binding comes first, so that whoever answers the signals reads the new value.
    binding_.write(settings);
    boundValueChanged();
}

void EQEditorModel::setDragging(int band) {
    // A drag calls this on every pointer move, so only a real change of band signals; -1 stands
    // for no drag.
    if (band == dragging_) return;
    dragging_ = band;
    emit draggingChanged();
}

}  // namespace quillet::app
