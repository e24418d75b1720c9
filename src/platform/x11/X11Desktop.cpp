#include "platform/x11/X11Desktop.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/AppError.h"
#include "platform/CaptureRun.h"
#include "platform/DesktopTexts.h"
#include "platform/x11/X11Dismissal.h"
#include "platform/x11/X11Grab.h"
#include "platform/x11/X11Windows.h"

namespace {

xcb_connection_t* qtConnection() {
  auto* x11 = Platform::guiApplication() ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return result;
}

}  // namespace

// --- Selection ---------------------------------------------------------------

bool X11Selection::canReadOtherApps() { return X11Grab::hasXTest(); }

std::optional<Platform::Selection::Application> X11Selection::focusedApplication() {
  const auto focused = X11Grab::focusedWindowClass();
  if (!focused) return std::nullopt;
  return Application{focused->instance, focused->name};
}

std::optional<QString> X11Selection::frontPrimarySelection() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  // Someone nearly always owns PRIMARY: only the window in front's own selection is the
  // user's pick now (never ours, never one left behind in another program).
  if (!X11Grab::selectionOwnedByFrontClient("PRIMARY")) return std::nullopt;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
  if (!data || !data->hasText()) return std::nullopt;
  return data->text();
}

// Control-C in our own popover would copy our own text.
bool X11Selection::canPostCopyKey() { return X11Grab::hasXTest() && !X11Grab::focusIsOurs(); }

bool X11Selection::postCopyKey() {
  X11Grab::releaseHeldModifiers();
  return X11Grab::postControlC();
}

// --- Capture -------------------------------------------------------------------

X11Capture::X11Capture(const QString& program)
    : program(program.isEmpty() ? QStringLiteral("/usr/bin/maim") : program) {}

Platform::Support X11Capture::support(Platform::CaptureKind kind) {
  if (kind == Platform::CaptureKind::area && QStandardPaths::findExecutable(QStringLiteral("slop")).isEmpty())
    return Platform::Support::no(QStringLiteral("Selecting an area needs slop: install the package slop."));
  // X11 lets any client read the screen: there is no permission to ask for.
  return Platform::Support::yes();
}

std::optional<Platform::Capture::Target> X11Capture::target(Platform::CaptureKind kind) {
  switch (kind) {
    case Platform::CaptureKind::window: {
      const auto window = X11Windows::frontWindow(QCoreApplication::applicationPid());
      if (!window) return std::nullopt;
      return Target{window->area, window->id, {}};
    }
    case Platform::CaptureKind::screen:
      return Target{X11Windows::rootArea(), 0, {}};
    case Platform::CaptureKind::area:
      return Target{};
  }
  return std::nullopt;
}

// slop picks the area (what maim -s would run inside itself), so that our windows can be
// taken out of the picture before maim takes it.
std::optional<QRect> X11Capture::pickArea(const CancelToken* cancel) {
  QByteArray picked;
  // Cancelled (Escape, a right click): status 1 and nothing printed.
  if (!CaptureRun::run(QStringLiteral("slop"), {QStringLiteral("-f"), QStringLiteral("%x %y %w %h")},
                       {CaptureRun::Wait::forUser, cancel, &picked}))
    return std::nullopt;
  static const QRegularExpression geometry(QStringLiteral(R"(^(-?\d+) (-?\d+) (\d+) (\d+)$)"));
  const auto m = geometry.match(QString::fromUtf8(picked).trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QRect area(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
  if (area.isEmpty()) return std::nullopt;
  return area;
}

void X11Capture::take(Platform::CaptureKind kind, const Target& target, const QString& path,
                      const CancelToken* cancel) {
  QStringList arguments{QStringLiteral("-u")};  // -u: leave the pointer out
  if (kind == Platform::CaptureKind::window) arguments << QStringLiteral("-i") << QString::number(target.window);
  if (kind == Platform::CaptureKind::area) {
    if (target.area.isEmpty()) return;  // nothing was picked: no picture
    const QRect& a = target.area;
    arguments << QStringLiteral("-g")
              << QStringLiteral("%1x%2+%3+%4").arg(a.width()).arg(a.height()).arg(a.x()).arg(a.y());
  }
  arguments << path;
  CaptureRun::run(program, arguments, {CaptureRun::Wait::bounded, cancel, nullptr});
}

QString X11Capture::failureMessage() { return Platform::DesktopTexts::captureFailure(Platform::DesktopFamily::x11); }

// --- Desktop -------------------------------------------------------------------

X11Desktop::X11Desktop(const QString& captureProgram) : captureTool(captureProgram) {}
X11Desktop::~X11Desktop() = default;

Platform::Dismissal& X11Desktop::dismissal() {
  if (!clicks) clicks = std::make_unique<X11Dismissal>();
  return *clicks;
}

void X11Desktop::prepareToolWindow(QWindow* window) {
  xcb_connection_t* c = qtConnection();
  if (!c) return;
  // Qt keeps the states it finds on an unmapped window and adds its own (ABOVE).
  const std::vector<xcb_atom_t> states{atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                      32, uint32_t(states.size()), states.data());
  xcb_flush(c);
}

void X11Desktop::sync() {
  if (xcb_connection_t* c = qtConnection()) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

QList<QRect> X11Desktop::panelAreas() {
  QList<QRect> areas;
  if (!Platform::guiApplication()) return areas;
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QRect& band : X11Windows::dockStruts()) {
    // Struts are in the root window's device pixels; each screen keeps its native top
    // left corner and scales what lies beyond it.
    for (const QScreen* screen : screens) {
      const qreal ratio = screen->devicePixelRatio();
      const QPoint origin = screen->geometry().topLeft();
      const QRect native(origin, screen->geometry().size() * ratio);
      const QRect part = band & native;
      if (part.isEmpty()) continue;
      const QPoint topLeft = origin + (part.topLeft() - origin) / ratio;
      const QPoint bottomRight = origin + (part.bottomRight() + QPoint(1, 1) - origin) / ratio;
      areas.append(QRect(topLeft, bottomRight - QPoint(1, 1)));
    }
  }
  return areas;
}

QRect X11Desktop::workArea(const QScreen* screen) {
  if (!screen) return {};
  // Qt reads _NET_WORKAREA; where the window manager publishes none (i3), its
  // available geometry is the whole screen, bars included.
  if (X11Windows::publishesWorkArea()) return screen->availableGeometry();
  return Platform::areaLessPanels(screen->geometry(), panelAreas());
}
