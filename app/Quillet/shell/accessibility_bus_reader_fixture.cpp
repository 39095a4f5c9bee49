/*
 * Reads the accessibility tree in batches and reports it as plain facts about each object. Calls
 * are sent together and awaited together: childrenOfAll fetches the children of many objects,
 * readAll their properties, and tree alternates the two level by level. The searches filter what
 * tree returns, and the helpers at the end repeat a search until an object is on show. Two slots
 * collect objects that are added or become showing, once the matching listen method has
 * subscribed. Every wait runs the event loop, so other events of this thread are handled in the
 * meantime.
 */
#include "app/Quillet/shell/accessibility_bus_reader_fixture.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include "app/Quillet/shell/process_wait_fixture.hpp"

namespace quillet::app::testing {

namespace {

// The states of AT-SPI by their numbers (AtspiStateType).
constexpr std::array<const char*, 44> kStateNames{"invalid",         "active",
                                                  "armed",           "busy",
                                                  "checked",         "collapsed",
                                                  "defunct",         "editable",
                                                  "enabled",         "expandable",
                                                  "expanded",        "focusable",
                                                  "focused",         "has tooltip",
                                                  "horizontal",      "iconified",
                                                  "modal",           "multi line",
                                                  "multiselectable", "opaque",
                                                  "pressed",         "resizable",
                                                  "selectable",      "selected",
                                                  "sensitive",       "showing",
                                                  "single line",     "stale",
                                                  "transient",       "vertical",
                                                  "visible",         "manages descendants",
                                                  "indeterminate",   "required",
                                                  "truncated",       "animated",
                                                  "invalid entry",   "supports autocompletion",
                                                  "selectable text", "is default",
                                                  "visited",         "checkable",
                                                  "has popup",       "read only"};

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// Reads one (service, path) structure at the argument's current position and moves past it, so
// objectsIn can call it in a loop and onChildrenChanged for a single value.
AccessibleObject objectIn(const QDBusArgument& argument) {
    AccessibleObject object;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> object.service >> path;
    argument.endStructure();
    object.path = path.path();
    return object;
}

// The objects of a reply that holds a list of them.
std::vector<AccessibleObject> objectsIn(const QDBusMessage& reply) {
    std::vector<AccessibleObject> found;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd())
        found.push_back(objectIn(list));
    list.endArray();
    return found;
}

// The names of the states of a reply to GetState: two words of bits.
QStringList stateNames(const QDBusMessage& reply) {
    QStringList names;
    const auto words = reply.arguments().value(0).value<QDBusArgument>();
    words.beginArray();
    for (std::size_t word = 0; !words.atEnd(); ++word) {
        quint32 bits = 0;
        words >> bits;
        // The state's number is word * 32 + bit: bit 25 of word 0 is "showing", bit 4 of word 1 is
        // 36, "invalid entry". Bits from 44 on have no name in the table and are dropped.
        for (std::size_t bit = 0; bit < 32; ++bit)
            if ((bits & (1u << bit)) != 0 && word * 32 + bit < kStateNames.size())
                names << QString::fromLatin1(kStateNames[word * 32 + bit]);
    }
    words.endArray();
    return names;
}

// The accessibility bus is separate from the session bus, which only tells its address. The
// question is sent without blocking, so the event loop keeps running while the answer is on its
// way.
QDBusConnection accessibilityBus() {
    QDBusConnection session = QDBusConnection::sessionBus();
    QDBusPendingCall pending = session.asyncCall(QDBusMessage::createMethodCall(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    waitUntil([&] { return pending.isFinished(); });
    const QString address = pending.isFinished() && !pending.isError()
                                ? pending.reply().arguments().value(0).toString()
                                : QString();
    // Qt returns the existing connection when the name is already in use, so readers in one
    // process share one. The name differs from the one AccessibilityBus uses, so neither closes
    // the other's.
    return QDBusConnection::connectToBus(address, QStringLiteral("accessibility-bus-reader"));
}

// The number that `reply` answers; -1 for an error.
int numberIn(const QDBusMessage& reply) {
    // A timeout counts as an error too, since ask turns a missing answer into an error message.
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt() : -1;
}

}  // namespace

AccessibilityBusReader::AccessibilityBusReader() : bus_(accessibilityBus()) {}

QDBusMessage AccessibilityBusReader::ask(const QDBusMessage& call) {
    // Sent without blocking because the object asked may live in this process and answer on this
    // very event loop.
    QDBusPendingCall pending = bus_.asyncCall(call);
    waitUntil([&] { return pending.isFinished(); });
    return pending.isFinished() ? pending.reply()
                                : QDBusMessage::createError("timeout", "no answer");
}

QDBusMessage AccessibilityBusReader::call(const AccessibleObject& object, const QString& interface,
                                          const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    // The type of each variant decides the D-Bus type sent: an int goes out as a signed number and
    // 0u as an unsigned one. Callers must pass the type the method's signature expects.
    message.setArguments(arguments);
    return ask(message);
}

std::vector<AccessibleObject> AccessibilityBusReader::children(const AccessibleObject& object) {
    // childrenOfAll returns one list per object asked, even for a failed call, so front() exists
    // here.
    return childrenOfAll({object}).front();
}

std::optional<AccessibleFacts> AccessibilityBusReader::read(const AccessibleObject& object) {
    // No parent is given, so the parent in the returned facts is unset. The result is empty when
    // the object did not answer for its role.
    auto facts = readAll({{object, std::nullopt}});
    if (facts.empty()) return std::nullopt;
    return facts.front();
}

std::vector<AccessibleFacts> AccessibilityBusReader::childrenOf(const AccessibleObject& object,
                                                                const QString& role) {
    std::vector<std::pair<AccessibleObject, std::optional<AccessibleObject>>> below;
    for (const AccessibleObject& child : children(object))
        below.emplace_back(child, object);
    std::vector<AccessibleFacts> found = readAll(below);
    // The filter runs after the reading, so the children of other roles cost their calls too. An
    // empty role keeps every child that answered.
    std::erase_if(
        found, [&](const AccessibleFacts& facts) { return !role.isEmpty() && facts.role != role; });
    return found;
}

std::vector<AccessibleFacts> AccessibilityBusReader::tree(bool showingOnly) {
    // Level by level, with the calls of a level sent together: one round trip to the
    // applications for each level rather than for each object.
    std::vector<AccessibleFacts> found;
    // Each entry pairs an object with the parent it was reached from; the applications directly
    // below the registry's root have none.
    std::vector<std::pair<AccessibleObject, std::optional<AccessibleObject>>> level;
    for (const AccessibleObject& application :
         children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}))
        level.emplace_back(application, std::nullopt);
    std::set<AccessibleObject> seen;
    while (!level.empty()) {
        const auto facts = readAll(level);
        std::vector<AccessibleObject> parents;
        for (const auto& object : facts) {
            // An object met again is neither listed nor opened a second time, so a tree that
            // refers back to itself still ends.
            if (!seen.insert(object.object).second) continue;
            found.push_back(object);
            // With showingOnly, an object that is not showing is still listed, but its children
            // are not fetched. Applications are opened whatever their states, as they have no
            // parent here.
            if (!showingOnly || object.states.contains("showing") || !object.parent)
                parents.push_back(object.object);
        }
        level.clear();
        // The answer has one list per parent in the same order, so below[i] holds the children of
        // parents[i]. The loop goes over parents rather than the old level because unread,
        // repeated and closed objects have dropped out.
        const auto below = childrenOfAll(parents);
        for (std::size_t i = 0; i < parents.size(); ++i)
            for (const AccessibleObject& child : below[i])
                level.emplace_back(child, parents[i]);
    }
    return found;
}

std::vector<AccessibleFacts> AccessibilityBusReader::readAll(
    const std::vector<std::pair<AccessibleObject, std::optional<AccessibleObject>>>& objects) {
    // Builds the message for reading a property; the interface that owns the property travels as
    // the first argument.
    const auto get = [](const AccessibleObject& object, const QString& name) {
        return QDBusMessage::createMethodCall(object.service, object.path,
                                              "org.freedesktop.DBus.Properties", "Get")
               << kAccessible << name;
    };
    const auto method = [](const AccessibleObject& object, const QString& name) {
        return QDBusMessage::createMethodCall(object.service, object.path, kAccessible, name);
    };
    // Four calls per object in a fixed order: 0 is the role, 1 the name, 2 the description, 3 the
    // states. The indexes below depend on it.
    std::vector<std::array<QDBusPendingCall, 4>> pending;
    for (const auto& [object, parent] : objects)
        pending.push_back({bus_.asyncCall(method(object, "GetRoleName")),
                           bus_.asyncCall(get(object, "Name")),
                           bus_.asyncCall(get(object, "Description")),
                           bus_.asyncCall(method(object, "GetState"))});
    // One wait covers the calls of the whole batch. They are already under way together, so it
    // lasts about as long as the slowest answer rather than the sum of them.
    waitUntil([&] {
        return std::ranges::all_of(pending, [](const auto& calls) {
            return std::ranges::all_of(calls, [](const auto& call) { return call.isFinished(); });
        });
    });
    std::vector<AccessibleFacts> facts;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto& calls = pending[i];
        // The role call decides whether an object counts. One that vanished between being listed
        // and being asked is left out, so the result can be shorter than the input; objects and
        // pending still match by index.
        if (!calls[0].isFinished() || calls[0].isError()) continue;
        // Properties.Get wraps its value in a variant, which is unwrapped before the text is read.
        const auto text = [](const QDBusPendingCall& call) {
            return call.reply().arguments().value(0).value<QDBusVariant>().variant().toString();
        };
        facts.push_back({.object = objects[i].first,
                         .name = text(calls[1]),
                         .role = calls[0].reply().arguments().value(0).toString(),
                         .description = text(calls[2]),
                         .states = stateNames(calls[3].reply()),
                         .parent = objects[i].second});
    }
    return facts;
}

std::vector<std::vector<AccessibleObject>> AccessibilityBusReader::childrenOfAll(
    const std::vector<AccessibleObject>& objects) {
    std::vector<QDBusPendingCall> pending;
    for (const AccessibleObject& object : objects)
        pending.push_back(bus_.asyncCall(QDBusMessage::createMethodCall(
            object.service, object.path, kAccessible, "GetChildren")));
    waitUntil([&] {
        return std::ranges::all_of(pending, [](const auto& call) { return call.isFinished(); });
    });
    std::vector<std::vector<AccessibleObject>> found;
    // Failed or unanswered calls add an empty list rather than nothing. Both tree and children
    // rely on having one list per object, in the order asked.
    for (const QDBusPendingCall& call : pending)
        found.push_back(call.isFinished() && !call.isError() ? objectsIn(call.reply())
                                                             : std::vector<AccessibleObject>{});
    return found;
}

std::vector<AccessibleFacts> AccessibilityBusReader::find(const QString& name, const QString& role,
                                                          const QStringList& states) {
    std::vector<AccessibleFacts> found;
    // When the caller asks for "showing", hidden branches are not opened, which saves their calls.
    // A showing object beneath a hidden one is then not found.
    for (AccessibleFacts& facts : tree(states.contains("showing"))) {
        if (facts.name != name || (!role.isEmpty() && facts.role != role)) continue;
        // The object needs all the states asked for and may have more; an empty list of states
        // accepts any object.
        if (std::ranges::all_of(states, [&](const QString& s) { return facts.states.contains(s); }))
            found.push_back(std::move(facts));
    }
    return found;
}

std::optional<AccessibleFacts> AccessibilityBusReader::findOne(const QString& name,
                                                               const QString& role,
                                                               const QStringList& states) {
    auto found = find(name, role, states);
    // Several matches give none, just as no match does, so an ambiguous name is not settled by
    // whichever object came first.
    if (found.size() != 1u) return std::nullopt;
    return found.front();
}

QStringList AccessibilityBusReader::interfaces(const AccessibleObject& object) {
    return call(object, kAccessible, "GetInterfaces").arguments().value(0).toStringList();
}

std::optional<QRect> AccessibilityBusReader::extents(const AccessibleObject& object) {
    // Asked first because objects without the Component interface have no position to report.
    if (!interfaces(object).contains("org.a11y.atspi.Component")) return std::nullopt;
    // Screen coordinates (ATSPI_COORD_TYPE_SCREEN).
    const QDBusMessage reply = call(object, "org.a11y.atspi.Component", "GetExtents", {0u});
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    const auto box = reply.arguments().value(0).value<QDBusArgument>();
    // The reply is one structure of four numbers, which must be read in this order.
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

QStringList AccessibilityBusReader::actions(const AccessibleObject& object) {
    QStringList names;
    const QDBusMessage reply = call(object, "org.a11y.atspi.Action", "GetActions");
    if (reply.type() != QDBusMessage::ReplyMessage) return names;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString name, description, keys;
        list.beginStructure();
        list >> name >> description >> keys;
        list.endStructure();
        // Each name is kept, even an empty or repeated one, because its position in the list is
        // the number DoAction takes.
        names << name;
    }
    list.endArray();
    return names;
}

bool AccessibilityBusReader::act(const AccessibleObject& object, const QString& action) {
    // Turns the name into the action's position: with "SetFocus" and "Press" listed, "Press" gives
    // 1. indexOf gives -1 for a missing name, and the first position for a repeated one.
    const int index = int(actions(object).indexOf(action));
    if (index < 0) return false;
    const QDBusMessage reply = call(object, "org.a11y.atspi.Action", "DoAction", {index});
    // True needs both an answer and the object's own report that the action was done.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

int AccessibilityBusReader::indexInParent(const AccessibleObject& object) {
    // A failed call gives -1, as it does in rowAtIndex and columnExtentAt.
    return numberIn(call(object, kAccessible, "GetIndexInParent"));
}

std::optional<std::pair<int, int>> AccessibilityBusReader::tableSize(
    const AccessibleObject& table) {
    if (!interfaces(table).contains("org.a11y.atspi.Table")) return std::nullopt;
    // The sizes are properties, not methods. One that cannot be read comes back as an invalid
    // variant, and toInt makes it 0.
    return std::pair{property(table, "org.a11y.atspi.Table", "NRows").toInt(),
                     property(table, "org.a11y.atspi.Table", "NColumns").toInt()};
}

int AccessibilityBusReader::rowAtIndex(const AccessibleObject& table, int index) {
    return numberIn(call(table, "org.a11y.atspi.Table", "GetRowAtIndex", {index}));
}

int AccessibilityBusReader::columnExtentAt(const AccessibleObject& table, int row, int column) {
    // The extent is the number of columns the cell spans: 1 for an ordinary cell, 2 for one that
    // covers two.
    return numberIn(call(table, "org.a11y.atspi.Table", "GetColumnExtentAt", {row, column}));
}

QVariant AccessibilityBusReader::property(const AccessibleObject& object, const QString& interface,
                                          const QString& name) {
    const QDBusMessage reply =
        call(object, "org.freedesktop.DBus.Properties", "Get", {interface, name});
    // The invalid variant lets callers tell a failed read from a real value.
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

bool AccessibilityBusReader::registerEvent(const QString& kind) {
    const QDBusMessage reply =
        ask(QDBusMessage::createMethodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                           "org.a11y.atspi.Registry", "RegisterEvent")
            << kind << QStringList() << QString());
    // The applications hear of the new listener through the registry's signal: a round trip to
    // each of them later, they send the events.
    tree();
    // The result says whether the registry took the registration; what the walk above found has no
    // part in it.
    return reply.type() == QDBusMessage::ReplyMessage;
}

int AccessibilityBusReader::roleNumber(const AccessibleObject& object) {
    const QDBusMessage reply = call(object, kAccessible, "GetRole");
    // The role arrives as an unsigned number, which leaves -1 free to mean that the call failed.
    return reply.type() == QDBusMessage::ReplyMessage ? int(reply.arguments().value(0).toUInt())
                                                      : -1;
}

bool AccessibilityBusReader::listenForAddedObjects() {
    // The empty service and path match signals from any sender and any object. The slot is
    // connected before the event is registered, so events sent as soon as an application learns of
    // the listener are not lost. If connecting fails, nothing is registered.
    return bus_.connect(QString(), QString(), "org.a11y.atspi.Event.Object", "ChildrenChanged",
                        this, SLOT(onChildrenChanged(QDBusMessage))) &&
           registerEvent(QStringLiteral("object:children-changed"));
}

bool AccessibilityBusReader::listenForShownObjects() {
    // Connected before registering, for the same reason as in listenForAddedObjects. The D-Bus
    // signal is shared by every kind of state change, so the slot has to sort out the ones it
    // wants.
    return bus_.connect(QString(), QString(), "org.a11y.atspi.Event.Object", "StateChanged", this,
                        SLOT(onStateChanged(QDBusMessage))) &&
           registerEvent(QStringLiteral("object:state-changed:showing"));
}

void AccessibilityBusReader::onStateChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The first argument names the state and the second is 1 when it was set: ("showing", 1) is
    // recorded, ("showing", 0) and ("focused", 1) are not. The changed object sends the signal
    // itself, so the message's sender and path identify it.
    if (arguments.value(0).toString() == "showing" && arguments.value(1).toInt() == 1)
        shown_.push_back({message.service(), message.path()});
}

void AccessibilityBusReader::onChildrenChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The same signal reports removals, which are skipped here.
    if (arguments.value(0).toString() != "add") return;
    // The signal comes from the parent, so the message's own path would name the wrong object. The
    // child is the fourth argument, a variant that holds a (service, path) structure.
    const QVariant child = arguments.value(3).value<QDBusVariant>().variant();
    added_.push_back(objectIn(child.value<QDBusArgument>()));
}

std::optional<AccessibleFacts> shown(AccessibilityBusReader& reader, const QString& name,
                                     const QString& role, const QStringList& states,
                                     const QStringList& without) {
    // True when the object has none of the unwanted states; an empty list rules out nothing.
    const auto lacks = [&](const AccessibleFacts& facts) {
        return std::ranges::none_of(
            without, [&](const QString& state) { return facts.states.contains(state); });
    };
    std::optional<AccessibleFacts> found;
    // Each round searches the tree afresh, since objects come and go while the interface settles.
    // The search itself runs the event loop, so the application makes progress during the test of
    // the condition as well.
    waitUntil([&] {
        // Adding "showing" to a copy leaves the caller's list alone and also lets find skip hidden
        // branches. While two objects match, findOne gives none and the wait goes on.
        found = reader.findOne(name, role, QStringList(states) << "showing");
        return found && lacks(*found);
    });
    // Tested again because the wait can end with an object found that still has an unwanted state;
    // that counts as not shown.
    return found && lacks(*found) ? found : std::nullopt;
}

bool press(AccessibilityBusReader& reader, const QString& name, const QString& role) {
    // Waits for the object to be on show before pressing it, so a button that is still about to
    // appear can be pressed without a separate wait. False means that it did not appear, was
    // ambiguous or did not do the action.
    const auto found = shown(reader, name, role);
    return found && reader.act(found->object, "Press");
}

}  // namespace quillet::app::testing
