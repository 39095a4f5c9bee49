/*
 * Prepares the QML engine of a test program: app style, import path, then two singletons
 * registered in the named module. The harness is made in that callback, not in the constructor,
 * and the members keep owning the registered objects, since QML gets plain pointers.
 */
#include "app/QuilletUI/qml_test_setup_fixture.hpp"

#include <QQmlEngine>
#include <utility>

#include "app/QuilletUI/accessibility_probe_fixture.hpp"
#include "app/QuilletUI/style/app_style.hpp"

namespace quillet::ui::testing {

QmlTestSetup::QmlTestSetup(const char* module,
                           std::function<std::unique_ptr<QObject>()> makeHarness)
    : module_(module), makeHarness_(std::move(makeHarness)) {}

QmlTestSetup::~QmlTestSetup() = default;

void QmlTestSetup::qmlEngineAvailable(QQmlEngine* engine) {
    // As the app does: its own style, whatever the environment names.
    useAppStyle();
    engine->addImportPath(QStringLiteral("qrc:/"));
    harness_ = makeHarness_();
    qmlRegisterSingletonInstance(module_, 1, 0, "Harness", harness_.get());
    accessibility_ = std::make_unique<AccessibilityProbe>();
    qmlRegisterSingletonInstance(module_, 1, 0, "Accessibility", accessibility_.get());
}

}  // namespace quillet::ui::testing
