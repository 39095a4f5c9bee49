/*
 * Reads and operates an accessibility tree over D-Bus, one question at a time. Each query
 * addresses a message to a node's program and object path, sends it without blocking and runs the
 * event loop until the answer is there. Searches are built on a walk that starts at the registry's
 * root and fetches children as it goes. The constructor opens one named connection for these
 * queries, and the destructor closes it by the same name.
 */
#include "app/Quillet/shell/accessibility_bus_fixture.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <algorithm>
#include <set>

#include "app/Quillet/shell/process_wait_fixture.hpp"

namespace quillet::app::testing {
namespace {

constexpr auto kAccessible = "org.a11y.atspi.Accessible";
constexpr auto kConnectionName = "accessibility-test";

// The answer to `call` on `bus`, waited for on the event loop; an error message when none came.
QDBusMessage ask(const QDBusConnection& bus, const QDBusMessage& call) {
    // A blocking call would stop the event loop on which this process's own bridge answers, and
    // the question would wait for itself.
    QDBusPendingCall pending = bus.asyncCall(call);
    waitUntil([&] { return pending.isFinished(); });
    // When the wait ends without an answer, an error message takes its place, so callers can test
    // the message type for both kinds of failure.
    return pending.isFinished() ? pending.reply() : QDBusMessage::createError("timeout", "none");
}

QDBusMessage method(const AccessibilityBus::Node& node, const char* interface, const char* name) {
    return QDBusMessage::createMethodCall(node.service, node.path, QString::fromLatin1(interface),
                                          QString::fromLatin1(name));
}

// The bus's address, from the session bus.
QString busAddress() {
    const QDBusMessage reply = ask(QDBusConnection::sessionBus(),
                                   QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                                  "org.a11y.Bus", "GetAddress"));
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                      : QString();
}

}  // namespace

AccessibilityBus::AccessibilityBus()
    : bus_(QDBusConnection::connectToBus(busAddress(), QString::fromLatin1(kConnectionName))) {
    connected_ = bus_.isConnected();
}

AccessibilityBus::~AccessibilityBus() {
    // Qt's table of named connections holds a reference of its own, so destroying bus_ alone would
    // leave the connection open.
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
}

std::vector<AccessibilityBus::Node> AccessibilityBus::children(const Node& node) {
    std::vector<Node> found;
    const QDBusMessage reply = ask(bus_, method(node, kAccessible, "GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage) return found;
    // The argument must be const: on a non-const QDBusArgument, beginStructure and endStructure
    // are the writing overloads. The reply is an array of (service, path) structures, read in that
    // order.
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        found.push_back({service, path.path()});
    }
    list.endArray();
    return found;
}

QString AccessibilityBus::role(const Node& node) {
    return ask(bus_, method(node, kAccessible, "GetRoleName")).arguments().value(0).toString();
}

QString AccessibilityBus::name(const Node& node) {
    // The name is a D-Bus property rather than a method, so it is fetched through Properties.Get,
    // which wraps the value in a variant that is unwrapped below.
    QDBusMessage get = method(node, "org.freedesktop.DBus.Properties", "Get");
    get << QString::fromLatin1(kAccessible) << QStringLiteral("Name");
    return ask(bus_, get).arguments().value(0).value<QDBusVariant>().variant().toString();
}

bool AccessibilityBus::has(const Node& node, State state) {
    const QDBusMessage reply = ask(bus_, method(node, kAccessible, "GetState"));
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    // Two words of 32 state bits.
    std::vector<quint32> words;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint32 word = 0;
        list >> word;
        words.push_back(word);
    }
    list.endArray();
    const auto bit = std::size_t(state);
    // The state's number counts bits across the words: showing, 25, is bit 25 of word 0, and a
    // number of 36 would be bit 4 of word 1. The size test makes a short reply read as "not set".
    return bit / 32 < words.size() && (words[bit / 32] >> (bit % 32) & 1u) != 0;
}

// DoAction takes an action's position rather than its name, so the list is read first to turn one
// into the other.
bool AccessibilityBus::act(const Node& node, const QString& action) {
    const QDBusMessage reply = ask(bus_, method(node, "org.a11y.atspi.Action", "GetActions"));
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    int index = 0;
    int found = -1;
    list.beginArray();
    while (!list.atEnd()) {
        QString actionName;
        QString description;
        QString keys;
        list.beginStructure();
        list >> actionName >> description >> keys;
        list.endStructure();
        // The first of several actions with the same name wins. The index advances for each entry:
        // with "SetFocus" and "Press" listed, "Press" gives 1.
        if (actionName == action && found < 0) found = index;
        ++index;
    }
    list.endArray();
    if (found < 0) return false;
    QDBusMessage doAction = method(node, "org.a11y.atspi.Action", "DoAction");
    doAction << found;
    return ask(bus_, doAction).arguments().value(0).toBool();
}

void AccessibilityBus::walk(const std::function<bool(const Node&)>& visit) {
    std::vector<Node> pending =
        children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"});
    // The vector serves as a stack taken from its back, so lists go in reversed: A and B are
    // stored as B, A, and A is visited first.
    std::reverse(pending.begin(), pending.end());
    std::set<Node> seen;
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        // A node reached by two ways is visited once, which also ends the walk if the tree refers
        // back to itself.
        if (!seen.insert(node).second) continue;
        if (!visit(node)) return;
        const auto below = children(node);
        // The children land on top of the stack, so a node's whole branch is visited before its
        // next sibling.
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
}

std::optional<AccessibilityBus::Node> AccessibilityBus::find(const QString& role,
                                                             const QString& name) {
    std::optional<Node> found;
    walk([&](const Node& node) {
        // The role is tested first, so the second round trip, for the name, is made only for nodes
        // of the right role. The parameters hide the methods of the same names, hence this->.
        if (this->role(node) == role && (name.isEmpty() || this->name(node) == name)) found = node;
        return !found;
    });
    return found;
}

std::vector<std::pair<AccessibilityBus::Node, QString>> AccessibilityBus::childrenWithRole(
    const Node& node, const QString& role) {
    std::vector<std::pair<Node, QString>> found;
    for (const Node& child : children(node))
        if (this->role(child) == role) found.emplace_back(child, name(child));
    return found;
}

}  // namespace quillet::app::testing
