// Runs the QML test cases of the editor sheets. The test cases reach the recording app model,
// its stub server and the sheets' view models through the singleton `Harness` of the module
// EditorsTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QtPlugin>
#include <QtQuickTest>
#include <memory>

#include "app/Quillet/editors/acoustid_key_field_model.hpp"
#include "app/Quillet/editors/album_info_sheet_model.hpp"
#include "app/Quillet/editors/release_candidate_row.hpp"
#include "app/Quillet/editors/tag_edit_result_list.hpp"
#include "app/Quillet/editors/tag_editor_sheet_model.hpp"
#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"
#include "app/QuilletUI/row_list_model.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

class Harness : public QObject {
    Q_OBJECT

  public:
    // Answers `method` on `path` with `status` and `body` from now on.
    Q_INVOKABLE void reply(const QString& method, const QString& path, int status,
                           const QString& body) {
        actions_.link.stub.on(method.toUtf8(), path.toUtf8(), {status, body.toUtf8()});
    }
    Q_INVOKABLE int requestCount() const { return int(actions_.link.stub.requests().size()); }
    // "METHOD target" of request `index`, and its body.
    Q_INVOKABLE QString request(int index) const {
        const auto& request = actions_.link.stub.requests().at(std::size_t(index));
        return QString::fromUtf8(request.method + ' ' + request.target);
    }
    Q_INVOKABLE QString requestBody(int index) const {
        return QString::fromUtf8(actions_.link.stub.requests().at(std::size_t(index)).body);
    }
    Q_INVOKABLE int refreshes() const { return actions_.refreshes; }
    Q_INVOKABLE int targetsCleared() const {
        return int(actions_.tagTargets.size() + actions_.albumInfoTargets.size());
    }

    // The result list of a tag edit result given as JSON.
    Q_INVOKABLE quillet::app::ResultListModel* results(const QString& resultJson, bool written) {
        auto* list = new app::ResultListModel(this);
        list->show(kit::decode_json<kit::schemas::TagEditResult>(resultJson.toStdString()).value(),
                   written);
        return list;
    }

    // The tag editor of the tracks given as a JSON array of track records.
    Q_INVOKABLE quillet::app::TagEditorSheetModel* tagEditor(const QString& tracksJson) {
        return new app::TagEditorSheetModel(
            actions_,
            kit::decode_json<std::vector<kit::schemas::Track>>(tracksJson.toStdString()).value(),
            this);
    }

    Q_INVOKABLE quillet::app::AcoustIdKeyFieldModel* acoustidField() {
        return new app::AcoustIdKeyFieldModel(
            actions_, [] { return app::LibrarySource::local(); }, this);
    }
    // Candidate rows of the releases given as a JSON array.
    Q_INVOKABLE quillet::ui::RowListModel* candidates(const QString& releasesJson) {
        auto* rows = new ui::RowListModel(app::candidateRowRoles(), this);
        const auto releases = kit::decode_json<std::vector<kit::schemas::ReleaseCandidate>>(
                                  releasesJson.toStdString())
                                  .value();
        QList<QVariantList> list;
        for (const auto& release : releases)
            list << app::candidateRow(release);
        rows->setRows(std::move(list));
        return rows;
    }

    // The album information sheet of album `id`; links are counted, not opened.
    Q_INVOKABLE quillet::app::AlbumInfoSheetModel* albumInfo(qint64 id, const QString& title,
                                                             bool hasCover) {
        return new app::AlbumInfoSheetModel(
            actions_, app::AlbumInfoTarget{id, title, hasCover},
            [this](const QUrl&) { ++linksOpened_; }, this);
    }
    Q_INVOKABLE int linksOpened() const { return linksOpened_; }

  private:
    app::testing::FakeLibraryActions actions_;
    int linksOpened_ = 0;
};

class Setup : public ui::testing::QmlTestSetup {
    Q_OBJECT
  public:
    Setup() : QmlTestSetup("EditorsTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_editors, Setup)

#include "editors_qml_test_main.moc"
