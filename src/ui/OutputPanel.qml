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

    // The frame's content, first that applies: error, output, progress, notice, placeholder.
    readonly property string shown: AppState.errorMessage !== "" ? "error"
                                  : AppState.output !== "" ? "output"
                                  : AppState.isWorking ? "progress"
                                  : AppState.notice !== "" ? "notice" : "placeholder"

    Rectangle {
        objectName: "outputFrame"
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: 8
        color: Theme.textBackground
        border.color: outputText.activeFocus ? Theme.focusRing : Theme.frameStroke
        border.width: outputText.activeFocus ? 2 : 1

        Label {
            objectName: "errorText"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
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
            id: scroll
            objectName: "outputScroll"
            visible: panel.shown === "output"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            contentWidth: availableWidth
            // The bar only when the summary is longer than the frame.
            ScrollBar.vertical: ScrollBar {
                parent: scroll
                x: scroll.width - width
                y: scroll.topPadding
                height: scroll.availableHeight
                policy: outputText.height > scroll.availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                Accessible.name: qsTr("Scroll the summary")
            }
            ScrollBar.horizontal: ScrollBar {
                parent: scroll
                visible: false
                Accessible.ignored: true
            }

            // Streaming text keeps the end in view, unless the user has scrolled up to read.
            readonly property Flickable flick: contentItem
            property bool follow: true
            property bool moving: false
            function toEnd() {
                moving = true
                flick.contentY = Math.max(0, flick.contentHeight - flick.height)
                moving = false
            }
            Connections {
                target: scroll.flick
                function onContentYChanged() {
                    if (!scroll.moving)
                        scroll.follow = scroll.flick.contentY + scroll.flick.height >= scroll.flick.contentHeight - 4
                }
                function onContentHeightChanged() { if (scroll.follow) scroll.toEnd() }
            }
            Connections {
                target: AppState
                // A new summary starts at its beginning and is followed again.
                function onOutputChanged() { if (AppState.output === "") scroll.follow = true }
            }

            TextEdit {
                id: outputText
                objectName: "outputText"
                width: scroll.availableWidth
                padding: 12
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                persistentSelection: true
                activeFocusOnTab: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                text: panel.shown === "output" ? Views.markdownHtml(AppState.output) : ""
                font: Theme.body
                color: Theme.text
                selectionColor: palette.highlight
                selectedTextColor: palette.highlightedText
                onLinkActivated: (link) => Views.openLink(link)
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Summary")
                Keys.onTabPressed: (event) => {
                    outputText.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                }
                Keys.onBacktabPressed: (event) => {
                    outputText.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    event.accepted = true
                }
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
            objectName: "noticeText"
            visible: panel.shown === "notice"
            anchors.centerIn: parent
            text: AppState.notice
            textFormat: Text.PlainText
            color: Theme.secondary
            font: Theme.body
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

    // A summary stopped part way says so under it (and on Copy and in the note).
    Label {
        objectName: "shortenedMark"
        visible: panel.shown === "output" && AppState.outputShortened
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: AppState.shortenedMarkText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.caption
        color: Theme.secondary
    }

    RowLayout {
        objectName: "outputActions"
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        // Never on a summary that an error hides.
        enabled: AppState.output !== "" && !AppState.isWorking && AppState.errorMessage === ""

        ActionButton {
            objectName: "copyMarkdown"
            text: qsTr("Copy Markdown")
            icon.source: Icons.url("doc.on.doc")
            font: Theme.caption
            onClicked: AppState.copyMarkdown()
        }
        ActionButton {
            objectName: "dailyNote"
            text: qsTr("Add to Today's Note")
            icon.source: Icons.url("note.text.badge.plus")
            font: Theme.caption
            onClicked: AppState.appendToDailyNote()
        }
        ActionButton {
            objectName: "replaceClipboard"
            text: qsTr("Replace Clipboard")
            icon.source: Icons.url("arrow.triangle.2.circlepath")
            font: Theme.caption
            onClicked: AppState.replaceClipboard()
        }
    }

    // A status bar: its changing text reaches screen readers.
    Item {
        Layout.fillWidth: true
        implicitHeight: statusLine.implicitHeight
        Accessible.role: Accessible.StatusBar
        Accessible.name: statusLine.text.trim() !== "" ? statusLine.text : qsTr("Status")

        Label {
            id: statusLine
            objectName: "statusLine"
            anchors.fill: parent
            // Room on the right for "Open" when the words name the daily note.
            anchors.rightMargin: openNote.visible ? openNote.width + 8 : 0
            horizontalAlignment: Text.AlignHCenter
            text: AppState.toast !== "" ? AppState.toast
                : (AppState.isWorking && AppState.output !== "") ? AppState.status
                : (AppState.output !== "" && AppState.errorMessage === "" && AppState.coverage !== "")
                    ? AppState.coverage : " "
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.caption
            color: Theme.secondary
            Accessible.ignored: true
        }
        // The note just written, in the desktop's own Markdown program.
        ActionButton {
            id: openNote
            objectName: "openNote"
            visible: AppState.toastNamesNote
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Open")
            flat: true
            font: Theme.caption
            palette.buttonText: Theme.accent
            padding: 2
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            Accessible.name: qsTr("Open today's note")
            onClicked: Views.openNote(AppState.notePath)
        }
    }
}
