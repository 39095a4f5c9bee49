import QtQuick
import QtQuick.Controls.Fusion as Stock

// Actions and submenus get this style's menu items.
Stock.Menu {
    delegate: MenuItem {}
}
