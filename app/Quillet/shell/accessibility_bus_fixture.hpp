#pragma once

#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <QDBusConnection>
#include <QString>

// Test support: this process's accessibility tree as a screen reader reads it, over the desktop's
// accessibility bus (AT-SPI). Qt's bridge to the bus answers on this thread's event loop, so every
// call runs the event loop until its answer has come. Needs a session bus that runs the
// accessibility bus (shell/with_accessibility_bus.sh) and Qt's bridge switched on. One at a time:
// they share their connection.
namespace quillet::app::testing {

class AccessibilityBus {
  public:
    // A node of the tree: the bus name of its program and its object path.
    struct Node {
        QString service;
        QString path;
        bool operator<(const Node& other) const {
            return std::tie(service, path) < std::tie(other.service, other.path);
        }
    };
    // The states read here, as AT-SPI numbers them.
    enum class State { focused = 12, selectable = 22, selected = 23, showing = 25 };

    // Connects to the session's accessibility bus.
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Whether the accessibility bus was found.
    bool connected() const { return connected_; }

    std::vector<Node> children(const Node& node);
    // The role's name as the bridge gives it: "table", "row", "list item", "menu item".
    QString role(const Node& node);
    QString name(const Node& node);
    bool has(const Node& node, State state);
    // Does the node's action named `action` ("Press"); false when it has none by that name.
    bool act(const Node& node, const QString& action);

    // Visits the nodes depth first from the root of the bus's registry down, until `visit`
    // returns false.
    void walk(const std::function<bool(const Node&)>& visit);
    // The first node so found with `role` and `name` (any name when empty); none when there is
    // none.
    std::optional<Node> find(const QString& role, const QString& name = {});
    // The children of `node` that have `role`, with their names.
    std::vector<std::pair<Node, QString>> childrenWithRole(const Node& node, const QString& role);

  private:
    QDBusConnection bus_;
    bool connected_ = false;
};

}  // namespace quillet::app::testing
