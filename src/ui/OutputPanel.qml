import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// The summary, or the error, progress or placeholder; the actions on the result;
// one status line.
ColumnLayout {
    id: panel
    objectName: "outputPanel"
    spacing: 8

    // The frame's content, first that applies: error, output, progress, placeholder.
    readonly property string shown: AppState.errorMessage !== "" ? "error"
                                  : AppState.output !== "" ? "output"
                                  : AppState.isWorking ? "progress" : "placeholder"

    Rectangle {
        objectName: "outputFrame"
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: 8
        color: Theme.textBackground
        border.color: Theme.frameStroke
        border.width: 1

        Label {
            objectName: "errorText"
            visible: panel.shown === "error"
            anchors.fill: parent
            padding: 12
            text: AppState.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: Theme.red
            font: Theme.body
        }

        ScrollView {
            objectName: "outputScroll"
            visible: panel.shown === "output"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            TextEdit {
                objectName: "outputText"
                width: parent.width
                padding: 12
                readOnly: true
                selectByMouse: true
                persistentSelection: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                text: panel.shown === "output" ? Views.markdownHtml(AppState.output) : ""
                font: Theme.body
                color: Theme.text
                selectionColor: palette.highlight
                selectedTextColor: palette.highlightedText
                onLinkActivated: (link) => Views.openLink(link)
            }
        }

        ColumnLayout {
            objectName: "progress"
            visible: panel.shown === "progress"
            anchors.centerIn: parent
            spacing: 8

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: visible
                implicitWidth: 32
                implicitHeight: 32
            }
            Label {
                objectName: "progressStatus"
                Layout.alignment: Qt.AlignHCenter
                text: AppState.status
                textFormat: Text.PlainText
                font: Theme.caption
                color: Theme.secondary
            }
        }

        Label {
            objectName: "placeholder"
            visible: panel.shown === "placeholder"
            anchors.centerIn: parent
            text: qsTr("Your summary will appear here.")
            color: Theme.tertiary
            font: Theme.body
        }
    }

    RowLayout {
        objectName: "outputActions"
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        enabled: AppState.output !== "" && !AppState.isWorking

        Button {
            objectName: "copyMarkdown"
            text: qsTr("Copy Markdown")
            icon.source: Icons.url("doc.on.doc")
            icon.color: palette.buttonText
            font: Theme.caption
            focusPolicy: Qt.NoFocus
            onClicked: AppState.copyMarkdown()
        }
        Button {
            objectName: "dailyNote"
            text: qsTr("Daily Note")
            icon.source: Icons.url("note.text.badge.plus")
            icon.color: palette.buttonText
            font: Theme.caption
            focusPolicy: Qt.NoFocus
            onClicked: AppState.appendToDailyNote()
        }
        Button {
            objectName: "replaceClipboard"
            text: qsTr("Replace Clipboard")
            icon.source: Icons.url("arrow.triangle.2.circlepath")
            icon.color: palette.buttonText
            font: Theme.caption
            focusPolicy: Qt.NoFocus
            onClicked: AppState.replaceClipboard()
        }
    }

    Label {
        objectName: "statusLine"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: AppState.toast !== "" ? AppState.toast
            : (AppState.isWorking && AppState.output !== "") ? AppState.status : " "
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.caption
        color: Theme.secondary
    }
}
