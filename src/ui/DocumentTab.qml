import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Qt.labs.platform as Desktop
import Brevio.UI

// A drop zone for one file, and a chooser.
Item {
    id: tab
    objectName: "documentTab"

    // True while a drag carrying a file is over the zone; only drives the highlight.
    property bool targeted: false

    function focusStart() { chooseButton.forceActiveFocus(Qt.OtherFocusReason) }

    function choose() {
        chooser.open()
    }

    Rectangle {
        objectName: "dropFill"
        anchors.fill: parent
        radius: 10
        color: tab.targeted ? Theme.accentFill : "transparent"
    }

    // The dashed border, drawn inside the edge.
    Shape {
        id: border
        objectName: "dropBorder"
        anchors.fill: parent
        readonly property real inset: 0.75
        readonly property real r: 10 - inset
        readonly property color stroke: tab.targeted ? Theme.accent : Theme.dropStroke
        ShapePath {
            strokeWidth: 1.5
            strokeColor: border.stroke
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 4]  // 6 drawn, 6 gap, in units of the line width
            startX: border.inset + border.r; startY: border.inset
            PathLine { x: border.width - border.inset - border.r; y: border.inset }
            PathArc { x: border.width - border.inset; y: border.inset + border.r; radiusX: border.r; radiusY: border.r }
            PathLine { x: border.width - border.inset; y: border.height - border.inset - border.r }
            PathArc { x: border.width - border.inset - border.r; y: border.height - border.inset; radiusX: border.r; radiusY: border.r }
            PathLine { x: border.inset + border.r; y: border.height - border.inset }
            PathArc { x: border.inset; y: border.height - border.inset - border.r; radiusX: border.r; radiusY: border.r }
            PathLine { x: border.inset; y: border.inset + border.r }
            PathArc { x: border.inset + border.r; y: border.inset; radiusX: border.r; radiusY: border.r }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8

        Image {
            Accessible.ignored: true
            Layout.alignment: Qt.AlignHCenter
            source: Icons.url("square.and.arrow.down.on.square", Theme.secondary)
            sourceSize: Qt.size(26, 26)
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Drop a PDF, TXT, DOCX, RTF or image here")
            font: Theme.callout
        }
        ActionButton {
            id: chooseButton
            objectName: "chooseFile"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Choose File\u2026")
            flat: true
            palette.buttonText: Theme.accent
            onClicked: tab.choose()
        }
    }

    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => {
            drag.accepted = Views.firstFileUrl(drag.urls).toString() !== ""
            tab.targeted = drag.accepted
        }
        onExited: tab.targeted = false
        onDropped: (drop) => {
            tab.targeted = false
            const url = Views.firstFileUrl(drop.urls)
            if (url.toString() === "") return
            drop.accept(Qt.CopyAction)
            AppState.loadFile(url)
        }
    }

    // The desktop's own chooser (the xdg-desktop-portal's, through Qt's portal theme),
    // or Qt's full-size file dialog where there is none; the popover stays open meanwhile.
    Desktop.FileDialog {
        id: chooser
        objectName: "chooser"
        title: qsTr("Choose a document")
        fileMode: Desktop.FileDialog.OpenFile
        nameFilters: Views.fileNameFilters
        folder: Views.chooserFolder()
        modality: Qt.WindowModal
        parentWindow: tab.Window.window
        onVisibleChanged: Views.setDialogOpen(visible)
        onAccepted: if (chooser.file.toString() !== "") AppState.loadFile(chooser.file)
    }
}
