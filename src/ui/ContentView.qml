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

    // Qt Quick's controls keep the palette they started with: the scheme's colours are
    // bound here, so they follow a change of the desktop's preference.
    palette.window: Theme.window
    palette.active.windowText: Theme.text
    palette.inactive.windowText: Theme.text
    palette.base: Theme.textBackground
    palette.alternateBase: Theme.window
    palette.active.text: Theme.text
    palette.inactive.text: Theme.text
    palette.button: Theme.control
    palette.active.buttonText: Theme.text
    palette.inactive.buttonText: Theme.text
    palette.brightText: Theme.onAccent
    palette.active.highlight: Theme.accent
    palette.inactive.highlight: Theme.accent
    palette.highlightedText: Theme.onAccent
    palette.link: Theme.accent
    palette.placeholderText: Theme.tertiary
    palette.toolTipBase: Theme.textBackground
    palette.toolTipText: Theme.text
    palette.light: Qt.lighter(Theme.control, 1.1)
    palette.midlight: Theme.control
    palette.mid: Theme.controlStroke
    palette.dark: Qt.darker(Theme.controlStroke, 1.3)
    palette.shadow: "black"
    palette.disabled.windowText: Theme.tertiary
    palette.disabled.text: Theme.tertiary
    palette.disabled.buttonText: Theme.tertiary
    palette.disabled.highlight: Theme.controlStroke

    // Each time the popover opens, the keyboard starts in the view's first field.
    function focusStart() {
        if (content.item && content.item.focusStart) content.item.focusStart()
    }
    Connections {
        target: root.Window.window
        function onVisibleChanged() { if (root.Window.window.visible) root.focusStart() }
    }
    Component.onCompleted: Qt.callLater(root.focusStart)

    // Escape closes the popover from anywhere in it.
    Shortcut {
        sequence: "Escape"
        onActivated: root.Window.window.hide()
    }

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
                Accessible.ignored: true
                source: Icons.url("text.quote", Theme.accent)
                sourceSize: Qt.size(16, 16)
            }
            Label {
                text: qsTr("Brevio")
                font: Theme.headline
            }
            Item { Layout.fillWidth: true }
            // The badge tells, on hover, which device runs the model.
            RowLayout {
                objectName: "deviceBadge"
                spacing: 5
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("On-device")
                Accessible.description: AppState.deviceText
                Image {
                    Accessible.ignored: true
                    source: Icons.url("lock.shield", Theme.secondary)
                    sourceSize: Qt.size(12, 12)
                }
                Label {
                    Accessible.ignored: true
                    text: qsTr("On-device")
                    font: Theme.caption
                    color: Theme.secondary
                }
                HoverHandler { id: badgeHover }
                ToolTip.visible: badgeHover.hovered
                ToolTip.delay: 500
                ToolTip.text: AppState.deviceText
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
            onLoaded: if (root.Window.window && root.Window.window.visible) root.focusStart()
        }

        Divider {}

        HotkeyOffer {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
        }

        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            Layout.bottomMargin: 6

            Label {
                objectName: "hotkeyHint"
                visible: !recorder.visible
                // Said, not hidden, when another program holds the key.
                text: Views.hotkeyFooter(AppState.hotKeyStatus, AppState.hotKeyText)
                font: Theme.caption2
                color: Theme.secondary
            }
            // Where Brevio takes the key itself: the next combination pressed becomes the
            // hot key, unless another program holds it (the window then says so).
            Label {
                id: recorder
                objectName: "shortcutRecorder"
                visible: false
                text: qsTr("Press the new shortcut (Esc cancels)")
                font: Theme.caption2
                color: Theme.accent
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Keyboard shortcut recorder")
                onActiveFocusChanged: if (!activeFocus) visible = false
                onVisibleChanged: Views.grabKeyboard(recorder, visible)
                // Every key is the recorder's while it listens, Escape and the window's own shortcuts too.
                Keys.onShortcutOverride: (event) => { event.accepted = true }
                Keys.onPressed: (event) => {
                    event.accepted = true
                    if (event.key === Qt.Key_Escape) {
                        visible = false
                        return
                    }
                    // The modifiers alone are the start of a combination.
                    if ([Qt.Key_Control, Qt.Key_Alt, Qt.Key_Shift, Qt.Key_Meta, Qt.Key_Super_L,
                         Qt.Key_Super_R, Qt.Key_AltGr].indexOf(event.key) >= 0)
                        return
                    visible = false
                    AppState.recordHotkey(event.key, event.modifiers)
                }
            }
            ActionButton {
                objectName: "changeShortcut"
                visible: AppState.canRecordHotkey && !recorder.visible
                text: qsTr("Change\u2026")
                flat: true
                font: Theme.caption
                palette.buttonText: Theme.accent
                Accessible.name: qsTr("Change the keyboard shortcut")
                padding: 2
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                onClicked: {
                    recorder.visible = true
                    recorder.forceActiveFocus()
                }
            }
            Item { Layout.fillWidth: true }
            ActionButton {
                objectName: "quit"
                text: qsTr("Quit")
                flat: true
                font: Theme.caption
                palette.buttonText: Theme.accent
                Accessible.name: qsTr("Quit Brevio")
                padding: 2
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                onClicked: Qt.quit()
            }
        }
    }

    // The popover's edge, so that it stands out against any window behind it.
    Rectangle {
        objectName: "edge"
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.edge
        z: 100
        Accessible.ignored: true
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
