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
            // Tabs are page tabs to a screen reader, options radio buttons.
            delegate: Loader {
                required property int index
                required property string modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                sourceComponent: picker.tabs ? tabSegment : optionSegment
                onLoaded: {
                    item.index = index
                    item.label = modelData
                }
            }
        }
    }

    Component {
        id: tabSegment
        TabButton {
            // Not "segment": a compiler may read `segment: segment` below as the property itself.
            id: button
            property int index: 0
            property string label: ""
            objectName: "segment:" + label
            text: label
            Accessible.name: label
            focusPolicy: Qt.NoFocus
            checkable: false
            checked: index === picker.currentIndex
            implicitHeight: 26
            font: Theme.callout
            onClicked: picker.activated(index)
            background: SegmentBackground { segment: button }
            contentItem: SegmentContent { segment: button; icons: picker.icons }
            leftPadding: Math.max(4, (width - contentItem.implicitWidth) / 2)
            rightPadding: 4
        }
    }
    Component {
        id: optionSegment
        RadioButton {
            id: button
            property int index: 0
            property string label: ""
            objectName: "segment:" + label
            text: label
            Accessible.name: label
            focusPolicy: Qt.NoFocus
            checkable: false
            checked: index === picker.currentIndex
            implicitHeight: 26
            font: Theme.callout
            onClicked: picker.activated(index)
            indicator: null
            background: SegmentBackground { segment: button }
            contentItem: SegmentContent { segment: button; icons: picker.icons }
            leftPadding: Math.max(4, (width - contentItem.implicitWidth) / 2)
            rightPadding: 4
        }
    }

    FocusRing {
        target: picker
        radiusOfTarget: 5
    }
}
