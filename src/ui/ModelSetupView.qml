import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Desktop
import Brevio.UI

// Shown until the language model is ready: the one-time download, asked for first
// with its size, its progress and Cancel; or a model file already on this computer.
ColumnLayout {
    id: setup
    objectName: "modelSetupView"
    spacing: 14

    function focusStart() {
        if (retry.visible) retry.forceActiveFocus(Qt.OtherFocusReason)
        else if (download.visible) download.forceActiveFocus(Qt.OtherFocusReason)
        else if (cancel.visible) cancel.forceActiveFocus(Qt.OtherFocusReason)
    }

    readonly property bool downloading: ModelManager.kind === ModelManager.Kind.downloading
    readonly property bool failed: ModelManager.kind === ModelManager.Kind.failed

    Item { Layout.fillHeight: true }

    Image {
        objectName: "setupIcon"
        Accessible.ignored: true
        Layout.alignment: Qt.AlignHCenter
        source: Icons.url("arrow.down.circle", Theme.accent)
        sourceSize: Qt.size(42, 42)
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Setting up the on-device model")
        font: Theme.title3
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 30
        Layout.rightMargin: 30
        text: Views.offlinePromise
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.secondary
        font: Theme.body
    }

    ProgressBar {
        objectName: "progressBar"
        Accessible.name: qsTr("Download progress")
        visible: setup.downloading
        Layout.fillWidth: true
        Layout.leftMargin: 50
        Layout.rightMargin: 50
        from: 0
        to: 1.0
        value: ModelManager.fraction
    }
    Label {
        objectName: "progressText"
        visible: setup.downloading
        Layout.alignment: Qt.AlignHCenter
        text: ModelManager.progressText
        textFormat: Text.PlainText
        font: Theme.captionDigits
        color: Theme.secondary
    }
    ActionButton {
        id: cancel
        objectName: "cancelDownload"
        visible: setup.downloading
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Cancel")
        onClicked: ModelManager.cancel()
    }

    // Asked before anything is fetched: the size, or what a stopped download kept.
    Label {
        objectName: "sizeText"
        visible: !setup.downloading
        Layout.fillWidth: true
        Layout.leftMargin: 30
        Layout.rightMargin: 30
        text: ModelManager.sizeText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Theme.caption
        color: Theme.secondary
    }

    Label {
        objectName: "failureMessage"
        visible: setup.failed
        Layout.fillWidth: true
        Layout.leftMargin: 30
        Layout.rightMargin: 30
        text: ModelManager.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Theme.caption
        color: Theme.red
    }
    ActionButton {
        id: retry
        objectName: "retry"
        visible: setup.failed
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Retry")
        onClicked: ModelManager.start()
    }

    ActionButton {
        id: download
        objectName: "download"
        visible: !setup.downloading && !setup.failed
        Layout.alignment: Qt.AlignHCenter
        highlighted: true
        text: ModelManager.canResume ? qsTr("Resume download") : qsTr("Download model")
        onClicked: ModelManager.start()
    }
    ActionButton {
        objectName: "useModelFile"
        visible: !setup.downloading
        Layout.alignment: Qt.AlignHCenter
        flat: true
        palette.buttonText: Theme.accent
        text: qsTr("Use a model file\u2026")
        onClicked: chooser.open()
    }

    Item { Layout.fillHeight: true }

    // The desktop's own chooser; the popover stays open meanwhile.
    Desktop.FileDialog {
        id: chooser
        objectName: "modelChooser"
        title: qsTr("Choose a language model file")
        fileMode: Desktop.FileDialog.OpenFile
        nameFilters: [qsTr("Language models (*.gguf)"), qsTr("All files (*)")]
        folder: Views.chooserFolder()
        modality: Qt.WindowModal
        parentWindow: setup.Window.window
        onVisibleChanged: Views.setDialogOpen(visible)
        onAccepted: if (chooser.file.toString() !== "") ModelManager.useFile(chooser.file)
    }
}
