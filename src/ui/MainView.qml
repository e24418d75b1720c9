import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevio.UI

// The working surface once the model is ready: source picker and tab, summary
// controls, output panel.
Item {
    id: main
    objectName: "mainView"
    focus: true

    // Return is the default action: Summarize while it is shown and enabled. The
    // editor and the address field take Return themselves, so it never gets here from them.
    Keys.onReturnPressed: (event) => main.defaultAction(event)
    Keys.onEnterPressed: (event) => main.defaultAction(event)

    function defaultAction(event) {
        if (summarizeButton.visible && summarizeButton.enabled) {
            AppState.summarize()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    // Where the keyboard starts: the shown tab's first field.
    function focusStart() {
        if (sourceArea.item && sourceArea.item.focusStart) sourceArea.item.focusStart()
        else tabPicker.forceActiveFocus()
    }

    // Ctrl+Return summarizes from anywhere, the source text included; on the Web tab,
    // whose own button fetches and summarizes, it does that.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: (summarizeButton.visible && summarizeButton.enabled)
                 || (AppState.tab === AppState.Tab.web && !AppState.isWorking
                     && Views.trimmedBlanks(AppState.urlString) !== "")
        onActivated: AppState.tab === AppState.Tab.web ? AppState.fetchURL() : AppState.summarize()
    }

    // A changed style or length re-runs a finished summary, unless one is running.
    function rerun() {
        if (AppState.sourceText === "") return
        if (AppState.output === "") return
        if (AppState.isWorking) return
        AppState.summarize()
    }

    Connections {
        target: AppState
        function onModeChanged() { main.rerun() }
        function onLengthChanged() { main.rerun() }
        // The tab that held the keyboard is gone with its page. Unless the picker has it
        // (arrow keys), the new page's first field takes it, so typing after a click on
        // a tab lands there. Later: the page is loaded after this change is handled.
        function onTabChanged() { if (!tabPicker.activeFocus) Qt.callLater(main.focusStart) }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        SegmentedPicker {
            id: tabPicker
            objectName: "tabPicker"
            tabs: true
            name: qsTr("Source")
            labels: Views.tabLabels
            icons: ["doc.on.clipboard", "doc.text", "globe", "viewfinder"]
            currentIndex: AppState.tab
            onActivated: (index) => AppState.tab = index
        }

        Loader {
            id: sourceArea
            objectName: "sourceArea"
            Layout.fillWidth: true
            Layout.preferredHeight: 130
            Layout.maximumHeight: 130
            Layout.minimumHeight: 130
            sourceComponent: [clipboardTab, documentTab, webTab, captureTab][AppState.tab]
        }

        ColumnLayout {
            objectName: "controls"
            Layout.fillWidth: true
            spacing: 8

            SegmentedPicker {
                objectName: "stylePicker"
                name: qsTr("Style")
                labels: Views.modeLabels
                currentIndex: AppState.mode
                onActivated: (index) => AppState.mode = index
            }

            RowLayout {
                objectName: "lengthRow"
                Layout.fillWidth: true
                spacing: 8

                Label {
                    text: qsTr("Length")
                    font: Theme.caption
                    color: Theme.secondary
                }
                Slider {
                    objectName: "lengthSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: 2
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: AppState.length
                    onMoved: AppState.length = value
                    Accessible.name: qsTr("Length")
                    FocusRing { radiusOfTarget: 4 }
                }
                Label {
                    objectName: "lengthLabel"
                    Layout.preferredWidth: 60
                    horizontalAlignment: Text.AlignLeft
                    text: Views.lengthLabels[AppState.lengthValue]
                    font: Theme.captionBold
                }
            }

            RowLayout {
                objectName: "actionRow"
                Layout.fillWidth: true

                Label {
                    objectName: "sourceInfo"
                    visible: AppState.sourceText !== ""
                    Layout.fillWidth: true
                    text: Views.sourceInfo(AppState.sourceLabel, AppState.wordCount)
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font: Theme.caption
                    color: Theme.secondary
                }
                Item {
                    visible: AppState.sourceText === ""
                    Layout.fillWidth: true
                }
                ActionButton {
                    id: stopButton
                    objectName: "stop"
                    visible: AppState.isWorking
                    text: qsTr("Stop")
                    flat: true
                    onClicked: AppState.stop()
                }
                // The Web tab has its own "Fetch & Summarize": one primary action per tab.
                ActionButton {
                    id: summarizeButton
                    objectName: "summarize"
                    visible: !AppState.isWorking && AppState.tab !== AppState.Tab.web
                    enabled: AppState.sourceText !== ""
                    highlighted: true
                    text: qsTr("Summarize")
                    onClicked: AppState.summarize()
                }
            }
        }

        OutputPanel {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    Component { id: clipboardTab; ClipboardTab {} }
    Component { id: documentTab; DocumentTab {} }
    Component { id: webTab; WebTab {} }
    Component { id: captureTab; CaptureTab {} }
}
