import QtQuick
import Brevio.UI

// The ring around the control that has the keyboard focus, drawn just outside
// its edge so it lies on the window's colour whatever the control's own fill.
Rectangle {
    property Item target: parent
    property real radiusOfTarget: 4

    x: -3
    y: -3
    width: target ? target.width + 6 : 0
    height: target ? target.height + 6 : 0
    radius: radiusOfTarget + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: target !== null && target.visualFocus === true
    z: 10
}
