import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// A segmented picker: one segment per label, the current one filled with the
// accent. One stop in the Tab order; Left and Right (Home, End) move the choice.
// Choosing a segment emits activated(index); the owner writes its field.
FocusScope {
    id: picker

    property var labels: []
    property var icons: []
    property int currentIndex: 0
    // The picker chooses what the area below it shows (tabs) or an option.
    property bool tabs: false
    property string name: ""
    signal activated(int index)

    // Segments take no focus from the mouse, so the picker has focus only from the keyboard.
    readonly property bool visualFocus: activeFocus

    implicitHeight: row.implicitHeight
    Layout.fillWidth: true
    activeFocusOnTab: true

    Accessible.role: tabs ? Accessible.PageTabList : Accessible.Grouping
    Accessible.name: name

    function choose(index) {
        const bounded = Math.max(0, Math.min(picker.labels.length - 1, index))
        if (bounded !== picker.currentIndex) picker.activated(bounded)
    }
    Keys.onLeftPressed: picker.choose(picker.currentIndex - 1)
    Keys.onRightPressed: picker.choose(picker.currentIndex + 1)
    Keys.onUpPressed: picker.choose(picker.currentIndex - 1)
    Keys.onDownPressed: picker.choose(picker.currentIndex + 1)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Home) { picker.choose(0); event.accepted = true }
        else if (event.key === Qt.Key_End) { picker.choose(picker.labels.length - 1); event.accepted = true }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: -1

        Repeater {
            model: picker.labels
            delegate: AbstractButton {
                id: segment
                required property int index
                required property string modelData
                readonly property bool current: index === picker.currentIndex
                objectName: "segment:" + modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 26
                text: modelData
                font: Theme.callout
                checkable: false
                checked: current
                focusPolicy: Qt.NoFocus
                onClicked: picker.activated(index)

                Accessible.role: picker.tabs ? Accessible.PageTab : Accessible.RadioButton
                Accessible.name: modelData
                Accessible.checkable: true
                Accessible.checked: current
                Accessible.selected: current

                background: Rectangle {
                    radius: 5
                    color: segment.current ? Theme.accent : segment.down ? Qt.darker(Theme.control, 1.08) : Theme.control
                    border.width: 1
                    border.color: segment.current ? Theme.accent : Theme.controlStroke
                }
                contentItem: Row {
                    spacing: 5
                    Image {
                        id: icon
                        visible: picker.icons.length > segment.index
                        anchors.verticalCenter: parent.verticalCenter
                        source: visible ? Icons.url(picker.icons[segment.index],
                                                    segment.current ? Theme.onAccent : Theme.text) : ""
                        sourceSize: Qt.size(14, 14)
                    }
                    Label {
                        id: label
                        anchors.verticalCenter: parent.verticalCenter
                        text: segment.text
                        font: segment.font
                        color: segment.current ? Theme.onAccent : Theme.text
                    }
                }
                leftPadding: Math.max(4, (width - contentItem.implicitWidth) / 2)
                rightPadding: 4
            }
        }
    }

    FocusRing {
        target: picker
        radiusOfTarget: 5
    }
}
