#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QQmlEngine;

// Test support: the setup object of a Qt Quick Test program whose test cases reach one harness
// object (a stub server, fakes, view models) as the singleton `Harness` of a test module, and the
// accessibility tree as its singleton `Accessibility` (AccessibilityProbe). The program's setup
// class derives from it and names the module and how to make the harness.
namespace quillet::ui::testing {

class QmlTestSetup : public QObject {
    Q_OBJECT

  public:
    QmlTestSetup(const char* module, std::function<std::unique_ptr<QObject>()> makeHarness);
    ~QmlTestSetup() override;

  public slots:
    // Called by Qt Quick Test: finds the modules of the program's static plugins and registers
    // the harness.
    void qmlEngineAvailable(QQmlEngine* engine);

  private:
    const char* module_;
    std::function<std::unique_ptr<QObject>()> makeHarness_;
    std::unique_ptr<QObject> harness_;
    std::unique_ptr<QObject> accessibility_;
};

}  // namespace quillet::ui::testing
