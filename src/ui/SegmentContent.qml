import QtQuick
import QtQuick.Controls
import Brevio.UI

// A segment's icon (where the picker has icons) and label; the segment itself is
// what a screen reader reads.
Row {
    property var segment
    property var icons: []
    readonly property color ink: segment.checked ? Theme.onAccent : Theme.text
    spacing: 5

    Image {
        visible: icons.length > segment.index
        anchors.verticalCenter: parent.verticalCenter
        source: visible ? Icons.url(icons[segment.index], ink) : ""
        sourceSize: Qt.size(14, 14)
        Accessible.ignored: true
    }
    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: segment.text
        font: segment.font
        color: ink
        Accessible.ignored: true
    }
}
