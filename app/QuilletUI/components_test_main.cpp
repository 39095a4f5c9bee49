// Runs the QML test cases of the shared components, with the module's static plugin, in the
// app's style and feel.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QtPlugin>
#include <QtQuickTest>

#include "app/QuilletUI/style/app_style.hpp"

Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        quillet::ui::useAppStyle();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(quillet_ui_components, Setup)

#include "components_test_main.moc"
