import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// Type or paste text, or take it from the clipboard.
ColumnLayout {
    id: tab
    objectName: "clipboardTab"
    spacing: 6

    function focusStart() { editor.forceActiveFocus(Qt.OtherFocusReason) }

    // After every change of the text while this tab is shown, an unnamed text
    // becomes "Typed text". It runs once the current writes are done, so Clear
    // (text, label, output emptied in turn) ends with the label "Typed text".
    function nameUnlabelledText() {
        if (AppState.sourceLabel === "") AppState.sourceLabel = qsTr("Typed text")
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
        // The editor's frame is its focus ring.
        border.color: editor.activeFocus ? Theme.focusRing : Theme.frameStroke
        border.width: editor.activeFocus ? 2 : 1

        ScrollView {
            id: editorScroll
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            ScrollBar.vertical: ScrollBar {
                parent: editorScroll
                x: editorScroll.width - width
                y: editorScroll.topPadding
                height: editorScroll.availableHeight
                active: editorScroll.ScrollBar.horizontal.active
                Accessible.name: qsTr("Scroll the source text")
            }
            ScrollBar.horizontal: ScrollBar {
                parent: editorScroll
                visible: false
                Accessible.ignored: true
            }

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
                activeFocusOnTab: true
                Accessible.name: qsTr("Source text")
                // Tab moves on to the next control; the source text never gets a tab typed into it.
                Keys.onTabPressed: (event) => {
                    editor.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                }
                Keys.onBacktabPressed: (event) => {
                    editor.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    event.accepted = true
                }
                onTextChanged: if (text !== AppState.sourceText) AppState.sourceText = text
            }
        }

        Label {
            objectName: "editorPlaceholder"
            Accessible.ignored: true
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

        ActionButton {
            objectName: "useClipboard"
            text: qsTr("Use Clipboard")
            icon.source: Icons.url("doc.on.clipboard")
            onClicked: AppState.useClipboard()
        }
        ActionButton {
            objectName: "clear"
            text: qsTr("Clear")
            flat: true
            enabled: AppState.sourceText !== ""
            onClicked: AppState.clearSource()
        }
        Item { Layout.fillWidth: true }
    }
}
