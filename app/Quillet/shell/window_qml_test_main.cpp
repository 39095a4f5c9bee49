// Runs the QML test cases of the main window's content against a local stub server. The test
// cases reach the window's model through the singleton `Harness` of the module WindowTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QtPlugin>
#include <QtQuickTest>
#include <memory>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/shell/main_window_model.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

// The app model's recording fake and the window's model over it, with the connection state set
// by the test cases.
class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillet::app::MainWindowModel* main READ main CONSTANT)
    Q_PROPERTY(int retries MEMBER retries_)
    Q_PROPERTY(int settingsRequests MEMBER settingsRequests_)

  public:
    Harness() {
        main_.setReconnect([this] { ++retries_; });
        connect(&main_, &app::MainWindowModel::librarySettingsRequested, this,
                [this] { ++settingsRequests_; });
    }

    app::MainWindowModel* main() { return &main_; }

    // 0 connecting, 1 connected, 2 failed.
    Q_INVOKABLE void setStatus(int status, const QString& failure, const QString& source) {
        main_.setConnection(app::AppModel::Status(status), failure, source);
    }

  private:
    app::testing::FakeLibraryActions actions_;
    app::MainWindowModel main_{actions_};
    int retries_ = 0;
    int settingsRequests_ = 0;
};

class Setup : public ui::testing::QmlTestSetup {
  public:
    Setup() : QmlTestSetup("WindowTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_window, Setup)

#include "window_qml_test_main.moc"
