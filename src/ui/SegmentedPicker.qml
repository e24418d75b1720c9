import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// A segmented picker: one segment per label, the current one shown pressed.
// Choosing a segment emits activated(index); the owner writes its field.
Item {
    id: picker

    property var labels: []
    property var icons: []
    property int currentIndex: 0
    signal activated(int index)

    implicitHeight: row.implicitHeight
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: picker.labels
            delegate: Button {
                required property int index
                required property string modelData
                objectName: "segment:" + modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: modelData
                font: Theme.callout
                checked: index === picker.currentIndex
                icon.source: picker.icons.length > index ? Icons.url(picker.icons[index]) : ""
                icon.color: palette.buttonText
                icon.width: 14
                icon.height: 14
                focusPolicy: Qt.NoFocus
                onClicked: picker.activated(index)
            }
        }
    }
}
