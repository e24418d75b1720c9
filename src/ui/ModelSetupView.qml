import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// Shown until the language model is ready: the one-time download and its progress.
ColumnLayout {
    id: setup
    objectName: "modelSetupView"
    spacing: 14

    function focusStart() {
        if (retry.visible) retry.forceActiveFocus(Qt.OtherFocusReason)
        else if (download.visible) download.forceActiveFocus(Qt.OtherFocusReason)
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
        objectName: "percentage"
        visible: setup.downloading
        Layout.alignment: Qt.AlignHCenter
        text: Math.trunc(ModelManager.fraction * 100) + "%"
        font: Theme.captionDigits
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
        text: qsTr("Download model")
        onClicked: ModelManager.start()
    }

    Item { Layout.fillHeight: true }
}
