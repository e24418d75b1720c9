import QtQuick
import QtQuick.Layouts
import Brevio.UI

// A horizontal divider line.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: Theme.divider
}
