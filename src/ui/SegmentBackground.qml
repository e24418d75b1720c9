import QtQuick
import QtQuick.Controls
import Brevio.UI

// A segment's fill: the accent when it is the current one.
Rectangle {
    property var segment
    radius: 5
    color: segment.checked ? Theme.accent : segment.down ? Qt.darker(Theme.control, 1.08) : Theme.control
    border.width: 1
    border.color: segment.checked ? Theme.accent : Theme.controlStroke
}
