import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// Where the desktop owns global keys but lets Brevio add one: the offer to bind
// Ctrl+Alt+S, then, for the shortcut Brevio added, its removal (and on sway the
// configuration line that keeps it). A shortcut the user made is theirs: no row.
ColumnLayout {
    objectName: "hotkeyOffer"
    visible: AppState.canBindHotkey && (!AppState.hotkeyBound || AppState.hotkeyRemovable)
    spacing: 2

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: AppState.hotkeyOfferText
            wrapMode: Text.WordWrap
            font: Theme.caption2
            color: Theme.secondary
        }
        Button {
            objectName: "bindHotkey"
            text: AppState.hotkeyBound ? qsTr("Remove shortcut") : qsTr("Bind Ctrl+Alt+S")
            flat: true
            font: Theme.caption
            palette.buttonText: Theme.accent
            padding: 2
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            onClicked: AppState.hotkeyBound ? AppState.unbindHotkey() : AppState.bindHotkey()
        }
    }
    // Selectable, so it can be copied into the configuration file.
    TextEdit {
        objectName: "lastingHotkeyBinding"
        Layout.fillWidth: true
        visible: text !== ""
        text: AppState.lastingHotkeyBinding
        readOnly: true
        selectByMouse: true
        font.family: "monospace"
        font.pixelSize: Theme.caption2.pixelSize > 0 ? Theme.caption2.pixelSize : 11
        color: Theme.text
        wrapMode: TextEdit.WrapAnywhere
    }
}
