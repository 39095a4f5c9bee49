#pragma once

#include <optional>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

// Test support: the accessibility bus as a screen reader reads it (AT-SPI over D-Bus), for the
// tests that run the app in this process. Every call waits for its answer on the event loop, so
// that Qt's bridge in this process answers it. Needs the accessibility bus of the session bus
// (with_accessibility_bus.sh).
namespace quillet::app::testing {

// An object on the accessibility bus: its application's bus name and its path.
struct AccessibleObject {
    QString service;
    QString path;
    bool operator==(const AccessibleObject&) const = default;
    bool operator<(const AccessibleObject& other) const {
        return std::tie(service, path) < std::tie(other.service, other.path);
    }
    // For a failure message.
    friend void PrintTo(const AccessibleObject& object, std::ostream* out) {
        *out << object.service.toStdString() << object.path.toStdString();
    }
};

// What a screen reader reads of an object: its name, its role by name ("push button", "list
// item", ...), its description and its states by name ("showing", "checked", "selected", ...).
struct AccessibleFacts {
    AccessibleObject object;
    QString name;
    QString role;
    QString description;
    QStringList states;
    // Its parent in the tree; none for an application.
    std::optional<AccessibleObject> parent;
};

class AccessibilityBusReader : public QObject {
    Q_OBJECT

  public:
    AccessibilityBusReader();

    // Whether the session bus named an accessibility bus and this reader is on it.
    bool connected() const { return bus_.isConnected(); }

    // Every object that the registry's applications reach from their roots, parents before
    // children; with `showingOnly`, not the objects below one that is not showing (as a screen
    // reader's review goes).
    std::vector<AccessibleFacts> tree(bool showingOnly = false);
    // The objects of tree() named `name`, of role `role` when given, that have every one of
    // `states` (looking only below objects that show when `states` holds "showing").
    std::vector<AccessibleFacts> find(const QString& name, const QString& role = {},
                                      const QStringList& states = {});
    // The one object that find() finds; none when it finds none or several.
    std::optional<AccessibleFacts> findOne(const QString& name, const QString& role = {},
                                           const QStringList& states = {});
    // The facts of `object` as they are now; none when it is gone.
    std::optional<AccessibleFacts> read(const AccessibleObject& object);
    // The children of `object` (the rows of a table or list), those of role `role` when given.
    std::vector<AccessibleFacts> childrenOf(const AccessibleObject& object,
                                            const QString& role = {});

    QStringList interfaces(const AccessibleObject& object);
    // Its role by number (AtspiRole), as screen readers tell roles apart; -1 when it is gone.
    int roleNumber(const AccessibleObject& object);
    // Its index among its parent's children; -1 when it has none.
    int indexInParent(const AccessibleObject& object);
    // What a table (or a list that offers the table interface) reports: its row and column
    // counts, none when it offers no table interface; and the row of its child at `index`.
    std::optional<std::pair<int, int>> tableSize(const AccessibleObject& table);
    int rowAtIndex(const AccessibleObject& table, int index);
    // The columns that the table's cell at `row` and `column` spans; -1 without an answer.
    int columnExtentAt(const AccessibleObject& table, int row, int column);
    // Its place on the screen; none when it offers no component interface.
    std::optional<QRect> extents(const AccessibleObject& object);
    QStringList actions(const AccessibleObject& object);
    // Asks `object` for its action named `action`; false when it has none or refuses.
    bool act(const AccessibleObject& object, const QString& action);
    // The property `name` of `object`'s interface `interface` ("org.a11y.atspi.Value",
    // "MaximumValue"); invalid when it has none.
    QVariant property(const AccessibleObject& object, const QString& interface,
                      const QString& name);

    // From now on, notes the objects that the applications announce as children added (asking
    // the registry for these events, as a screen reader does).
    bool listenForAddedObjects();
    const std::vector<AccessibleObject>& added() const { return added_; }
    // From now on, notes the objects that the applications announce as showing (the event on
    // which a screen reader announces an alert).
    bool listenForShownObjects();
    const std::vector<AccessibleObject>& announcedShowing() const { return shown_; }

  private slots:
    void onChildrenChanged(const QDBusMessage& message);
    void onStateChanged(const QDBusMessage& message);

  private:
    QDBusMessage ask(const QDBusMessage& call);
    QDBusMessage call(const AccessibleObject& object, const QString& interface,
                      const QString& method, const QVariantList& arguments = {});
    std::vector<AccessibleObject> children(const AccessibleObject& object);
    // The facts of each of `objects` (with its parent) that is still there, asked all at once.
    std::vector<AccessibleFacts> readAll(
        const std::vector<std::pair<AccessibleObject, std::optional<AccessibleObject>>>& objects);
    std::vector<std::vector<AccessibleObject>> childrenOfAll(
        const std::vector<AccessibleObject>& objects);

    // Asks the registry for the events of `kind` ("object:children-changed", ...).
    bool registerEvent(const QString& kind);

    QDBusConnection bus_;
    std::vector<AccessibleObject> added_;
    std::vector<AccessibleObject> shown_;
};

// The one object named `name` of role `role` that is on screen, once there is one; it has all of
// `states` and none of `without`. None when there is none within the usual wait.
std::optional<AccessibleFacts> shown(AccessibilityBusReader& reader, const QString& name,
                                     const QString& role, const QStringList& states = {},
                                     const QStringList& without = {});
// Asks the one object on screen named `name` of role `role` for its press action.
bool press(AccessibilityBusReader& reader, const QString& name, const QString& role);

}  // namespace quillet::app::testing
