/*
 * Turns the server's genres into display rows, built in full inside the reply's callback and
 * handed to the list model in one step.
 */
#include "app/Quillet/library/genres_page_model.hpp"

#include <utility>
#include <vector>

#include <QVariantList>

namespace quillet::app {

GenresPageModel::GenresPageModel(LibraryActions& actions, QObject* parent)
    : QObject(parent), actions_(actions) {}

void GenresPageModel::refresh() {
    const qint64 version = actions_.libraryVersion();
    if (!version_.changesTo(version)) return;
    actions_.server().genres(loads_.track<std::vector<kit::schemas::Genre>>([this](auto result) {
        // The cells of a row must keep the order of the roles given to genres_: genreId, name,
        // counts.
        QList<QVariantList> rows;
        if (result)
            for (const kit::schemas::Genre& genre : *result)
                rows.append(
                    {qint64(genre.id), QString::fromStdString(genre.name),
                     tr("%1 albums · %2 tracks").arg(genre.albumCount).arg(genre.trackCount)});
        // After a failure `rows` is still empty, so this clears the list.
        genres_.setRows(std::move(rows));
    }));
}

}  // namespace quillet::app
