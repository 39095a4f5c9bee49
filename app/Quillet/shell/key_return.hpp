#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <vector>

namespace quillet::app {

// Where the keys go back to once something that took them goes away: a sheet or a prompt that
// closes, a page pushed on the detail stack that the user goes back from. `remember` notes the
// control that has the keys together with the items that hold it; `giveBack` gives the keys back
// to that control, or, when it went away meanwhile (a write reloaded its list, which made its
// rows anew), to the nearest of those items that is still shown and takes the keys: a list or a
// grid, which hands them on to its current row, the one that had them. A control that had the keys
// from the keyboard gets them back as from the keyboard: it shows its focus and takes Space again.
// Each `remember` is given back (or forgotten) by its own `giveBack` (or `forget`), the last one
// first.
//
// Main thread only.
class KeyReturn : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // How many controls are remembered.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    using QObject::QObject;

    int count() const { return int(remembered_.size()); }

    // Notes `item`, which got the keys by `reason` (a Qt::FocusReason; by default what the item
    // says, as a control of Qt Quick Controls does); none: a place that gives nothing back.
    Q_INVOKABLE void remember(QQuickItem* item, int reason = -1);
    // Gives the keys to the control of the last `remember`, or to what stands in its place, and
    // forgets it; false when nothing of it is left to take them (or nothing was remembered).
    Q_INVOKABLE bool giveBack();
    // Forgets the last `remember`.
    Q_INVOKABLE void forget();
    Q_INVOKABLE void clear();

    // The item of `chain` (a control, then the items that hold it) that takes the keys now; none
    // when none does.
    static QQuickItem* takerOf(const std::vector<QPointer<QQuickItem>>& chain);

  signals:
    void countChanged();

  private:
    struct Remembered {
        // The control, then the items that hold it.
        std::vector<QPointer<QQuickItem>> chain;
        Qt::FocusReason reason;
    };
    std::vector<Remembered> remembered_;
};

}  // namespace quillet::app
