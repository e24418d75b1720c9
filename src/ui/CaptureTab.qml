import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// Capture the window, the screen or an area and read it by text recognition.
ColumnLayout {
    objectName: "captureTab"
    spacing: 10

    Item { Layout.fillHeight: true }
    RowLayout {
        objectName: "captureButtons"
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        enabled: !AppState.isWorking

        Button {
            objectName: "captureWindow"
            text: qsTr("Active Window")
            icon.source: Icons.url("macwindow")
            icon.color: palette.buttonText
            onClicked: AppState.capture(ScreenGrab.Kind.window)
        }
        Button {
            objectName: "captureScreen"
            text: qsTr("Full Screen")
            icon.source: Icons.url("display")
            icon.color: palette.buttonText
            onClicked: AppState.capture(ScreenGrab.Kind.screen)
        }
        Button {
            objectName: "captureSelection"
            text: qsTr("Select Area")
            icon.source: Icons.url("viewfinder.rectangular")
            icon.color: palette.buttonText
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
