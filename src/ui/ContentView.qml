import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// The popover's root: header, the setup or the main view, footer.
Pane {
    id: root
    objectName: "contentView"
    width: 460
    height: 640
    padding: 0
    focus: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10

            Image {
                source: Icons.url("text.quote", Theme.accent)
                sourceSize: Qt.size(16, 16)
            }
            Label {
                text: qsTr("Brevio")
                font: Theme.headline
            }
            Item { Layout.fillWidth: true }
            Image {
                source: Icons.url("lock.shield", Theme.secondary)
                sourceSize: Qt.size(12, 12)
            }
            Label {
                text: qsTr("On-device")
                font: Theme.caption
                color: Theme.secondary
            }
        }

        Divider {}

        Loader {
            id: content
            objectName: "content"
            focus: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: ModelManager.kind === ModelManager.Kind.ready ? mainView : setupView
        }

        Divider {}

        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            Layout.bottomMargin: 6

            Label {
                objectName: "hotkeyHint"
                // Said, not hidden, when another program holds the key.
                text: Views.hotkeyFooter(AppState.hotKeyStatus, AppState.hotKeyText)
                font: Theme.caption2
                color: Theme.secondary
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "quit"
                text: qsTr("Quit")
                flat: true
                font: Theme.caption
                palette.buttonText: Theme.accent
                focusPolicy: Qt.NoFocus
                padding: 2
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                onClicked: Qt.quit()
            }
        }
    }

    Component {
        id: mainView
        MainView {}
    }
    Component {
        id: setupView
        ModelSetupView {}
    }
}
