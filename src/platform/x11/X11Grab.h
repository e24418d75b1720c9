#pragma once

#include <QString>
#include <optional>

// The X11 calls behind the selection grabber: synthetic keys through XTest,
// the focused window's WM_CLASS, selection ownership. Main thread only. Every
// call answers false or none when the application does not run on X11.
namespace X11Grab {

// True on an X server with the XTest extension, i.e. synthetic keys reach
// other applications.
bool hasXTest();

// Releases through XTest every modifier key the server still sees pressed,
// so the user's hot-key modifiers do not join the synthetic copy key.
void releaseHeldModifiers();

// Control-C, key-down then key-up, through XTest to the focused window.
bool postControlC();

struct WindowClass {
  QString instance;  // WM_CLASS res_name
  QString name;      // WM_CLASS res_class
};

// WM_CLASS of the window that has the keyboard focus (or of its nearest
// ancestor that has one); the active window's when the focus is on none.
std::optional<WindowClass> focusedWindowClass();

// True when a window of another X client owns the selection named `selection`
// ("PRIMARY", "CLIPBOARD"); false when nobody owns it or this application does.
bool selectionOwnedByOtherClient(const char* selection);

// The window the user works in: the one with the input focus, else the window
// manager's active one; when that is one of ours (the popover), the front window
// behind it. None when there is no such window.
std::optional<quint32> frontWindow();

// True when the X client that created the window in front also owns `selection`.
// A toplevel and the helper window that holds its selection come from one client,
// and X gives every client a range of resource ids of its own.
bool selectionOwnedByFrontClient(const char* selection);

// The process id of the window in front (_NET_WM_PID of it or its nearest ancestor
// that has one); none when the window does not say or there is none.
std::optional<qint64> frontProcessId();

// True when the input focus is in a window of this application.
bool focusIsOurs();

// A STRING property of the root window, e.g. AT_SPI_BUS.
std::optional<QString> rootStringProperty(const char* name);

}  // namespace X11Grab
