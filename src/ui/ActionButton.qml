import QtQuick
import QtQuick.Controls
import Brevio.UI

// The popover's button: takes focus from Tab, shows the focus ring, and
// activates on Return and Enter as well as Space; its text is its accessible name.
Button {
    id: button
    focusPolicy: Qt.StrongFocus
    icon.color: palette.buttonText
    Accessible.name: text.replace("&&", "&")
    Keys.onReturnPressed: (event) => { if (button.enabled) button.clicked(); event.accepted = true }
    Keys.onEnterPressed: (event) => { if (button.enabled) button.clicked(); event.accepted = true }

    FocusRing {
        target: button
        radiusOfTarget: 3
    }
}
