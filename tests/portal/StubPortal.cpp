// A stand-in for the desktop portal on a private session bus, for what the desktops here
// cannot answer: the GlobalShortcuts interface (GNOME 43 lacks it, Plasma 5.27 binds
// nothing) with every answer a desktop may give, and the Screenshot portal's interactive
// dialog. It answers each request as the real portal does, by a Response signal on the
// request object sent to the caller alone, and names each connection as the real one
// does: by Register where that is its first call, else as no application, for which
// GNOME 48 binds no shortcut. It is steered through org.brevio.StubPortal: how to answer
// next, and pressing a bound shortcut.
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QUrl>

struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString senderPart(const QDBusMessage& message) {
  QString sender = message.service().mid(1);
  sender.replace(u'.', u'_');
  return sender;
}

// Answers a request a moment after its reply, as the portal does, to the caller alone.
QDBusObjectPath answerLater(const QDBusMessage& message, const QVariantMap& options, uint code, QVariantMap results,
                            int afterMs = 20) {
  const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                           .arg(senderPart(message), options.value(QStringLiteral("handle_token")).toString());
  QTimer::singleShot(afterMs, [caller = message.service(), path, code, results] {
    QDBusMessage response = QDBusMessage::createTargetedSignal(
        caller, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    response << code << results;
    QDBusConnection::sessionBus().send(response);
  });
  return QDBusObjectPath(path);
}

// The application each connection is known as: the first call names it for good, by
// Register, or as none ("") by any other call.
QHash<QString, QString> applications;
QHash<QString, int> requestsOf;

// A portal call of `message`'s connection; answers the application it is known as.
QString called(const QDBusMessage& message) {
  ++requestsOf[message.service()];
  if (!applications.contains(message.service())) applications.insert(message.service(), QString());
  return applications.value(message.service());
}

}  // namespace

// What the next answers are, and what the last requests asked for.
struct Steering {
  QString screenshotFile = QStringLiteral("fresh");  // or "old", "cancel"
  // "bind" (0, listing it), "bind-as-failed" (2, listing it, as GNOME 48 answers),
  // "nothing" (0, listing nothing), "refuse" (1: the user turned it down),
  // "refuse-as-failed" (2, listing nothing, as GNOME 48 answers a refusal), both as
  // fast as a person answers a window; "refuse-at-once" (2, listing nothing, at once, as
  // GNOME 48 answers while its shortcut provider is still starting) and
  // "refuse-at-once-then-bind" (that once, then "bind")
  QString bindAnswer = QStringLiteral("bind");
  int bindCalls = 0;
  QString registeredApp;
  int requestsBeforeRegister = -1;
  QVariantMap lastScreenshotOptions;
  QList<PortalShortcut> lastShortcuts;
  QString session;
  QString sessionOwner;  // the connection that made it, which alone hears its signals
};
Steering steering;

class ScreenshotPortal : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
  Q_PROPERTY(uint version READ version)

 public:
  explicit ScreenshotPortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  uint version() const { return 2; }

 public Q_SLOTS:
  QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& message) {
    steering.lastScreenshotOptions = options;
    called(message);
    if (steering.screenshotFile == u"cancel") return answerLater(message, options, 1, {});
    const QString file = QDir::homePath() + QStringLiteral("/Screenshot.png");
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.save(file);
    // An answer naming a picture written long ago: not this request's to delete.
    if (steering.screenshotFile == u"old") {
      QFile f(file);
      f.open(QIODevice::ReadWrite);
      f.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime);
    }
    return answerLater(message, options, 0, {{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}});
  }
};

class ShortcutsPortal : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
  Q_PROPERTY(uint version READ version)

 public:
  explicit ShortcutsPortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  uint version() const { return 1; }

 public Q_SLOTS:
  QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
    called(message);
    steering.sessionOwner = message.service();
    steering.session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                           .arg(senderPart(message), options.value(QStringLiteral("session_handle_token")).toString());
    return answerLater(message, options, 0, {{QStringLiteral("session_handle"), steering.session}});
  }
  QDBusObjectPath BindShortcuts(const QDBusObjectPath&, const QList<PortalShortcut>& shortcuts, const QString&,
                                const QVariantMap& options, const QDBusMessage& message) {
    // GNOME 48 binds nothing for a connection it knows as no application.
    const bool named = !called(message).isEmpty();
    steering.lastShortcuts = shortcuts;
    if (!named) return answerLater(message, options, 2, {});
    ++steering.bindCalls;
    constexpr int personMs = 1200;
    if (steering.bindAnswer == u"refuse") return answerLater(message, options, 1, {}, personMs);
    if (steering.bindAnswer == u"refuse-as-failed") return answerLater(message, options, 2, {}, personMs);
    if (steering.bindAnswer == u"refuse-at-once") return answerLater(message, options, 2, {});
    if (steering.bindAnswer == u"refuse-at-once-then-bind") {
      steering.bindAnswer = QStringLiteral("bind");
      return answerLater(message, options, 2, {});
    }
    QList<PortalShortcut> bound;
    if (steering.bindAnswer != u"nothing") {
      for (PortalShortcut shortcut : steering.lastShortcuts) {
        // As GNOME 48 describes keys.
        shortcut.properties.insert(QStringLiteral("trigger_description"), QStringLiteral("Press <Control><Alt>s"));
        bound << shortcut;
      }
    }
    return answerLater(message, options, steering.bindAnswer == u"bind-as-failed" ? 2 : 0,
                       {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
  }
};

class Registry : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.host.portal.Registry")

 public:
  explicit Registry(QObject* parent) : QDBusAbstractAdaptor(parent) {}

 public Q_SLOTS:
  void Register(const QString& appId, const QVariantMap&, const QDBusMessage& message) {
    if (applications.contains(message.service())) {
      message.setDelayedReply(true);
      QDBusConnection::sessionBus().send(
          message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                   QStringLiteral("Could not register app ID: Connection already associated with an "
                                                  "application ID")));
      return;
    }
    applications.insert(message.service(), appId);
    steering.registeredApp = appId;
    steering.requestsBeforeRegister = requestsOf.value(message.service());
  }
};

// What Qt's platform theme reads from the portal as an application starts.
class SettingsPortal : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
  Q_PROPERTY(uint version READ version)

 public:
  explicit SettingsPortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  uint version() const { return 2; }

 public Q_SLOTS:
  QDBusVariant Read(const QString&, const QString&, const QDBusMessage& message) {
    called(message);
    return QDBusVariant(0u);
  }
};

class Steer : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.brevio.StubPortal")

 public:
  explicit Steer(QObject* parent) : QDBusAbstractAdaptor(parent) {}

 public Q_SLOTS:
  void SetScreenshotFile(const QString& kind) { steering.screenshotFile = kind; }
  void SetBindAnswer(const QString& answer) {
    steering.bindAnswer = answer;
    steering.bindCalls = 0;
  }
  int BindCalls() { return steering.bindCalls; }
  QString RegisteredApp() { return steering.registeredApp; }
  int RequestsBeforeRegister() { return steering.requestsBeforeRegister; }
  // The user picked other keys in the desktop's settings.
  void ChangeKeys(const QString& keys) {
    QList<PortalShortcut> changed;
    for (PortalShortcut shortcut : steering.lastShortcuts) {
      shortcut.properties.insert(QStringLiteral("trigger_description"), keys);
      changed << shortcut;
    }
    QDBusMessage signal = QDBusMessage::createTargetedSignal(steering.sessionOwner, portalPath,
                                                             QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                             QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(steering.session)) << QVariant::fromValue(changed);
    QDBusConnection::sessionBus().send(signal);
  }
  bool LastScreenshotInteractive() {
    return steering.lastScreenshotOptions.value(QStringLiteral("interactive")).toBool();
  }
  QString LastPreferredTrigger() {
    return steering.lastShortcuts.isEmpty()
               ? QString()
               : steering.lastShortcuts.constFirst().properties.value(QStringLiteral("preferred_trigger")).toString();
  }
  // The key goes down, then up, as a person presses it.
  void Press(const QString& id) {
    for (const char* name : {"Activated", "Deactivated"}) {
      QDBusMessage signal = QDBusMessage::createTargetedSignal(steering.sessionOwner, portalPath,
                                                               QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                               QLatin1String(name));
      signal << QVariant::fromValue(QDBusObjectPath(steering.session)) << id << qulonglong(1) << QVariantMap();
      QDBusConnection::sessionBus().send(signal);
    }
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  QObject portal;
  new ScreenshotPortal(&portal);
  new ShortcutsPortal(&portal);
  new Registry(&portal);
  new SettingsPortal(&portal);
  new Steer(&portal);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(portalPath, &portal)) return 1;
  if (!bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) return 1;
  return app.exec();
}

#include "StubPortal.moc"
