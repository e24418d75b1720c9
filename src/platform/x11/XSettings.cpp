#include "platform/x11/XSettings.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <QSocketNotifier>
#include <QtEndian>

struct XSettings::Connection {
  Display* display = nullptr;
  Atom selection = None, settings = None, manager = None;
  Window owner = None;
  QSocketNotifier* notifier = nullptr;
  ~Connection() {
    delete notifier;
    if (display) XCloseDisplay(display);
  }
};

namespace {

constexpr int pad4(int n) { return (n + 3) & ~3; }

}  // namespace

QString XSettings::stringValue(const QByteArray& property, const QByteArray& name) {
  // byte order, 3 unused, serial, count; then per setting: type, unused, name length,
  // name (padded to 4), serial, value (int: 4; string: length + text padded; colour: 8).
  if (property.size() < 12) return {};
  const bool big = property.at(0) == 1;
  const auto* data = reinterpret_cast<const uchar*>(property.constData());
  const qsizetype size = property.size();
  auto card16 = [&](qsizetype at) {
    return big ? qFromBigEndian<quint16>(data + at) : qFromLittleEndian<quint16>(data + at);
  };
  auto card32 = [&](qsizetype at) {
    return big ? qFromBigEndian<quint32>(data + at) : qFromLittleEndian<quint32>(data + at);
  };
  const quint32 count = card32(8);
  qsizetype at = 12;
  for (quint32 i = 0; i < count; ++i) {
    if (at + 4 > size) return {};
    const int type = data[at];
    const int nameLength = card16(at + 2);
    at += 4;
    if (at + pad4(nameLength) + 4 > size) return {};
    const QByteArray key = property.mid(at, nameLength);
    at += pad4(nameLength) + 4;  // the name and its serial
    switch (type) {
      case 0:  // integer
        at += 4;
        break;
      case 1: {  // string
        if (at + 4 > size) return {};
        const quint32 length = card32(at);
        at += 4;
        if (length > quint32(size - at)) return {};
        if (key == name) return QString::fromUtf8(property.mid(at, qsizetype(length)));
        at += pad4(int(length));
        break;
      }
      case 2:  // colour
        at += 8;
        break;
      default:
        return {};
    }
  }
  return {};
}

std::unique_ptr<XSettings> XSettings::connect() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
  auto x = std::make_unique<Connection>();
  x->display = XOpenDisplay(nullptr);
  if (!x->display) return nullptr;
  const QByteArray selection = "_XSETTINGS_S" + QByteArray::number(DefaultScreen(x->display));
  x->selection = XInternAtom(x->display, selection.constData(), False);
  x->settings = XInternAtom(x->display, "_XSETTINGS_SETTINGS", False);
  x->manager = XInternAtom(x->display, "MANAGER", False);
  // A new manager announces itself with a MANAGER message to the root window.
  XSelectInput(x->display, DefaultRootWindow(x->display), StructureNotifyMask);
  return std::unique_ptr<XSettings>(new XSettings(std::move(x)));
}

XSettings::XSettings(std::unique_ptr<Connection> connection) : x(std::move(connection)) {
  x->notifier = new QSocketNotifier(ConnectionNumber(x->display), QSocketNotifier::Read);
  QObject::connect(x->notifier, &QSocketNotifier::activated, this, &XSettings::readEvents);
  watchOwner();
  readTheme();
  XFlush(x->display);
}

XSettings::~XSettings() = default;

void XSettings::watchOwner() {
  XGrabServer(x->display);  // the owner cannot go between asking and watching it
  x->owner = XGetSelectionOwner(x->display, x->selection);
  if (x->owner != None) XSelectInput(x->display, x->owner, PropertyChangeMask | StructureNotifyMask);
  XUngrabServer(x->display);
  XFlush(x->display);
}

void XSettings::readTheme() {
  QString name;
  if (x->owner != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(x->display, x->owner, x->settings, 0, 1 << 20, False, x->settings, &type, &format, &items,
                           &left, &value) == Success &&
        value) {
      if (type == x->settings && format == 8)
        name = stringValue(QByteArray(reinterpret_cast<const char*>(value), qsizetype(items)), "Net/ThemeName");
      XFree(value);
    }
  }
  if (name == theme) return;
  theme = name;
  Q_EMIT changed();
}

void XSettings::readEvents() {
  Display* d = x->display;
  bool reread = false;
  while (XPending(d)) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == ClientMessage && event.xclient.message_type == x->manager &&
        Atom(event.xclient.data.l[1]) == x->selection) {
      watchOwner();
      reread = true;
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == x->owner) {
      watchOwner();
      reread = true;
    } else if (event.type == PropertyNotify && event.xproperty.window == x->owner &&
               event.xproperty.atom == x->settings) {
      reread = true;
    }
  }
  if (reread) readTheme();
}
