import QtQuick

// The wheel of a row that scrolls sideways: Shift turns the wheel sideways (a sideways wheel
// moves the row by itself), a card's width per step, within the row's ends. Only while the row
// is wider than its view.
WheelHandler {
    id: wheel

    required property Flickable row
    // The distance of one wheel step.
    property real step: 190

    readonly property bool overflows: row.contentWidth > row.width + 1

    objectName: "rowWheel"
    acceptedModifiers: Qt.ShiftModifier
    enabled: wheel.overflows
    onWheel: event => {
        const steps = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x
        const last = row.originX + row.contentWidth - row.width
        row.contentX = Math.max(row.originX,
                                Math.min(last, row.contentX - steps / 120 * wheel.step))
    }
}
