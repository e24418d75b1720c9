import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// A web address, fetched and reduced to reader text.
ColumnLayout {
    objectName: "webTab"
    spacing: 8

    function focusStart() { address.forceActiveFocus(Qt.OtherFocusReason) }

    TextField {
        id: address
        objectName: "address"
        Accessible.name: qsTr("Web address")
        Layout.fillWidth: true
        text: AppState.urlString
        placeholderText: "https://example.com/article"
        font: Theme.body
        selectByMouse: true
        onTextEdited: AppState.urlString = text
        // Return submits whatever the button's state; fetchURL decides.
        Keys.onReturnPressed: AppState.fetchURL()
        Keys.onEnterPressed: AppState.fetchURL()
    }
    ActionButton {
        objectName: "fetch"
        // "&&" shows one ampersand; a single one would mark a mnemonic.
        text: qsTr("Fetch && Summarize")
        icon.source: Icons.url("arrow.down.doc")
        enabled: Views.trimmedBlanks(AppState.urlString) !== "" && !AppState.isWorking
        onClicked: AppState.fetchURL()
    }
    Label {
        objectName: "schemeNote"
        Layout.fillWidth: true
        visible: AppState.schemeNote !== ""
        text: AppState.schemeNote
        elide: Text.ElideRight
        font: Theme.caption
        color: Theme.secondary
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("Only the page you enter is downloaded, then reduced to reader-mode text. Summarizing itself never uses the network.")
        wrapMode: Text.Wrap
        font: Theme.caption
        color: Theme.secondary
    }
    Item { Layout.fillHeight: true }
}
