#pragma once

#include <QObject>

class QCoreApplication;

namespace quillet::ui {

// The mouse wheel of every scrolling view of the app (a Flickable, ListView or GridView, also the
// one inside a ScrollView, a popup or a combo box) moves the view a fixed distance per notch and
// leaves it there, as desktop lists do: Qt Quick's own wheel turns every notch into a flick that
// coasts on for a second or two after the wheel has stopped. A touchpad's pixel steps move the
// view by as many pixels. A view that cannot move further in the wheel's direction, or not in that
// direction at all, passes the wheel on to the views around it.
//
// It watches the events that Qt Quick hands to its items, so it must be installed on the
// application (installWheelScrolling). Main thread only.
class WheelScrolling : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // How far one notch of the wheel (120 eighths of a degree) moves a view: the desktop's lines
    // per notch, of 20 pixels each.
    static double notchDistance();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Makes every scrolling view of `app` take the wheel as above; installs it once, however often it
// is called.
void installWheelScrolling(QCoreApplication& app);

}  // namespace quillet::ui
