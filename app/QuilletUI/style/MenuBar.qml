import QtQuick
import QtQuick.Controls.Fusion as Stock

Stock.MenuBar {
    delegate: MenuBarItem {}
}
