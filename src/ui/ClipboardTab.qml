import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// Type or paste text, or take it from the clipboard.
ColumnLayout {
    id: tab
    objectName: "clipboardTab"
    spacing: 6

    // After every change of the text while this tab is shown, an unnamed text
    // becomes "Pasted text". It runs once the current writes are done, so Clear
    // (text, label, output emptied in turn) ends with the label "Pasted text".
    function nameUnlabelledText() {
        if (AppState.sourceLabel === "") AppState.sourceLabel = qsTr("Pasted text")
    }
    Connections {
        target: AppState
        function onSourceTextChanged() { Qt.callLater(tab.nameUnlabelledText) }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: 8
        color: Theme.textBackground
        border.color: Theme.frameStroke
        border.width: 1

        ScrollView {
            anchors.fill: parent
            anchors.margins: 1
            clip: true

            TextArea {
                id: editor
                objectName: "editor"
                text: AppState.sourceText
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font: Theme.body
                padding: 4
                background: null
                selectByMouse: true
                onTextChanged: if (text !== AppState.sourceText) AppState.sourceText = text
            }
        }

        Label {
            objectName: "editorPlaceholder"
            visible: AppState.sourceText === ""
            anchors.left: parent.left
            anchors.top: parent.top
            padding: 10
            text: qsTr("Paste or type text here\u2026")
            color: Theme.tertiary
            font: Theme.body
        }
    }

    RowLayout {
        Layout.fillWidth: true

        Button {
            objectName: "useClipboard"
            text: qsTr("Use Clipboard")
            icon.source: Icons.url("doc.on.clipboard")
            icon.color: palette.buttonText
            focusPolicy: Qt.NoFocus
            onClicked: AppState.useClipboard()
        }
        Button {
            objectName: "clear"
            text: qsTr("Clear")
            flat: true
            enabled: AppState.sourceText !== ""
            focusPolicy: Qt.NoFocus
            onClicked: Views.clearSource()
        }
        Item { Layout.fillWidth: true }
    }
}
