import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// Capture the window, the screen or an area and read it by text recognition.
ColumnLayout {
    objectName: "captureTab"
    spacing: 10

    function focusStart() {
        if (captureWindow.enabled) captureWindow.forceActiveFocus(Qt.OtherFocusReason)
    }

    Item { Layout.fillHeight: true }
    RowLayout {
        objectName: "captureButtons"
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        enabled: !AppState.isWorking

        ActionButton {
            id: captureWindow
            objectName: "captureWindow"
            text: qsTr("Active Window")
            icon.source: Icons.url("macwindow")
            onClicked: AppState.capture(ScreenGrab.Kind.window)
        }
        ActionButton {
            objectName: "captureScreen"
            text: qsTr("Full Screen")
            icon.source: Icons.url("display")
            onClicked: AppState.capture(ScreenGrab.Kind.screen)
        }
        ActionButton {
            objectName: "captureSelection"
            text: qsTr("Select Area")
            icon.source: Icons.url("viewfinder.rectangular")
            onClicked: AppState.capture(ScreenGrab.Kind.selection)
        }
    }
    Label {
        Layout.fillWidth: true
        objectName: "captureNote"
        text: Views.captureNote
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Theme.caption
        color: Theme.secondary
    }
    Item { Layout.fillHeight: true }
}
