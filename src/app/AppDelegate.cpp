#include "app/AppDelegate.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/PopoverContent.h"
#include "app/PopoverPlacement.h"
#include "app/PopoverWindow.h"
#include "app/StartAtLogin.h"
#include "app/TrayToolTip.h"
#include "model/ModelManager.h"
#include "platform/Clipboard.h"
#include "platform/ColorScheme.h"
#include "platform/Desktop.h"
#include "platform/DesktopTexts.h"
#include "platform/HotKey.h"
#include "platform/Notifications.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"
#include "state/Choices.h"
#include "state/HotkeyFlow.h"
#include "ui/Views.h"

namespace {

// A tray living in another process (StatusNotifierItem) sees the click on its
// icon after our pointer watch has already closed the popover for it.
constexpr qint64 trayClickAfterCloseMs = 400;

// A window's area in the root window's device pixels, as captures name areas: each
// screen keeps its native top left corner and scales what lies beyond it.
QRect deviceArea(const QWindow* window) {
  const QRect area = window->frameGeometry();
  const QScreen* screen = window->screen();
  if (!screen) return area;
  const qreal ratio = screen->devicePixelRatio();
  const QPoint origin = screen->geometry().topLeft();
  return {origin + (area.topLeft() - origin) * ratio, area.size() * ratio};
}

}  // namespace

AppDelegate::AppDelegate(AppState& state, ModelManager& models, Platform::Desktop& desktop, ColorScheme& colorScheme,
                         QObject* parent)
    : QObject(parent),
      appState(state),
      modelManager(models),
      desktopSeam(desktop),
      colorScheme(colorScheme),
      popoverRestDelay(PopoverWindow::defaultRestDelay) {}

AppDelegate::~AppDelegate() { ScreenGrab::setOwnWindowHider({}); }

QRect AppDelegate::availableAt(QPoint point) const {
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? desktopSeam.workArea(screen) : QRect(QPoint(0, 0), PopoverWindow::contentSize);
}

bool AppDelegate::hasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QIcon AppDelegate::trayIconPicture() {
  // StatusNotifierItem trays (Xfce's panel, GNOME's AppIndicator, KDE) draw monochrome
  // icons in the panel's colour: the symbolic variant, by its theme name where it is
  // installed (the tray recolours it), else our own copy in the text colour of the
  // desktop's light or dark scheme, which the panel follows. An XEmbed tray shows what it
  // is given: the full-colour icon.
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
    return QIcon(QStringLiteral(":/brevio/brevio.svg"));
  const QIcon themed = QIcon::fromTheme(QStringLiteral(BREVIO_APP_ID "-symbolic"));
  if (!themed.isNull()) return themed;
  QIcon tinted;
  const QIcon own(QStringLiteral(":/brevio/brevio-symbolic.svg"));
  const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
  for (const int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap = own.pixmap(QSize(size, size));
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), ink);
    painter.end();
    tinted.addPixmap(pixmap);
  }
  return tinted;
}

void AppDelegate::start(bool runHotkey) {
  // The icon is made even without a tray: Qt embeds it once a tray appears.
  trayIcon = std::make_unique<QSystemTrayIcon>(trayIconPicture());
  trayIcon->setToolTip(QStringLiteral("Brevio"));
  menu = std::make_unique<QMenu>();
  menu->addAction(QStringLiteral("Open Brevio"), this, &AppDelegate::showPopover);
  StartAtLogin::addTo(*menu, trayIcon.get());
  menu->addSeparator();
  menu->addAction(QStringLiteral("Quit"), qApp, &QCoreApplication::quit);
  trayIcon->setContextMenu(menu.get());
  connect(trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A second click soon after the first comes as a double click: it toggles too.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
    // A StatusNotifierItem host keeps the icon's place to itself, and Qt passes on none of
    // the click's coordinates: the pointer is on the icon now.
    if (trayIcon->geometry().isEmpty())
      trayClickAnchor = PopoverPlacement::clickAnchor(QCursor::pos(), desktopSeam.panelAreas());
    togglePopover();
  });
  trayIcon->show();
  nameTrayIcon();
  // After the colours have followed the desktop's scheme (connected before us).
  connect(&colorScheme, &ColorScheme::changed, this, [this] { trayIcon->setIcon(trayIconPicture()); });

  Platform::Dismissal& dismissal = desktopSeam.dismissal();
  connect(&dismissal, &Platform::Dismissal::pressed, this, [this](QPoint position) {
    // A job of its own, after whatever the click does in our own windows.
    QMetaObject::invokeMethod(
        this, [this, position] { closeOnOutsideClick(position); }, Qt::QueuedConnection);
  });
  connect(&dismissal, &Platform::Dismissal::activationLost, this, [this] {
    // The desktop's file chooser is another program's window, and its area picker takes
    // the keyboard: neither is the user turning away.
    if (ScreenGrab::isSelectingArea() || QGuiApplication::modalWindow()) return;
    if (isPopoverShown() && !Views::isDialogOpen()) performClose();
  });

  // The tooltip says what the application is doing and whether its hot key works.
  for (auto signal : {&AppState::hotKeyChanged, &AppState::isWorkingChanged, &AppState::statusChanged})
    connect(&appState, signal, this, &AppDelegate::showTrayToolTip);
  connect(&modelManager, &ModelManager::stateChanged, this, &AppDelegate::showTrayToolTip);
  appState.setHotkeyRecorder([this](quint32 keySym, quint32 modifiers) { return recordHotKey(keySym, modifiers); });
  // Keys the user changes later in the desktop's settings show at once.
  desktopSeam.globalKey().onChanged([this] {
    Platform::GlobalKey& key = desktopSeam.globalKey();
    const bool held = !key.shortcutText().isEmpty();
    appState.setHotKey(held ? AppState::HotKeyStatus::registered : AppState::HotKeyStatus::declined,
                       HotKey::shortcutText(key));
  });
  registerHotKey();
  showTrayToolTip();

  notifications = std::make_unique<Notifications>();
  connect(notifications.get(), &Notifications::actionInvoked, this, [this](const QString& key) {
    if (key == QStringLiteral("copy")) Clipboard::writeText(appState.outputForCopy(true));
  });
  connect(&appState, &AppState::isWorkingChanged, this, &AppDelegate::notifySummaryOutcome);
  connect(&modelManager, &ModelManager::stateChanged, this, &AppDelegate::notifyDownloadOutcome);

  installOwnWindowHider();

  // The model's download waits for the user's word in the setup view: a gigabyte
  // is too much to take unasked over a metered or slow connection.

  if (runHotkey) {
    // After the first turn of the event loop, when the application is up; the flow
    // ends by showing the popover, so none opens before it reads the front window.
    QMetaObject::invokeMethod(this, &AppDelegate::runHotkeyFlow, Qt::QueuedConnection);
    return;
  }
  // Nothing else would let the user reach the application; the desktop may say how to get a tray.
  if (!hasTray()) {
    if (const QString howToGetOne = desktopSeam.noTrayMessage(); !howToGetOne.isEmpty())
      appState.setErrorMessage(howToGetOne);
    showPopover();
  }
}

void AppDelegate::notifySummaryOutcome() {
  const AppState& state = appState;
  // With the window open the user sees it there; a stop is the user's own doing.
  if (state.isWorking() || isPopoverShown()) return;
  if (state.hasError()) {
    notifications->post(QStringLiteral("The summary failed"), state.errorMessage());
    return;
  }
  if (state.output().isEmpty() || state.outputShortened() || !state.notice().isEmpty()) return;
  QString body = state.output();
  if (body.size() > 300) body = body.left(299) + u'\u2026';
  notifications->post(QStringLiteral("Summary ready"), body, QStringLiteral("copy"), QStringLiteral("Copy"));
}

void AppDelegate::notifyDownloadOutcome() {
  const ModelManager& models = modelManager;
  const bool downloadEnded = std::exchange(wasDownloading, models.kind() == ModelManager::Kind::downloading);
  if (!downloadEnded || models.kind() != ModelManager::Kind::failed || isPopoverShown()) return;
  notifications->post(QStringLiteral("The model download failed"), models.message());
}

void AppDelegate::registerHotKey() {
  static_assert(int(AppState::HotKeyStatus::registered) == int(HotKey::Status::registered) &&
                int(AppState::HotKeyStatus::inUse) == int(HotKey::Status::inUse) &&
                int(AppState::HotKeyStatus::desktopOwned) == int(HotKey::Status::desktopOwned) &&
                int(AppState::HotKeyStatus::unavailable) == int(HotKey::Status::unavailable) &&
                int(AppState::HotKeyStatus::declined) == int(HotKey::Status::declined));
  HotKey::Combination combination;
  if (const auto recorded = Choices::recordedHotKey()) combination = {recorded->keySym, recorded->modifiers};
  const HotKey::Status status = HotKey::registerHotKey(desktopSeam.globalKey(), combination.keySym,
                                                       combination.modifiers, [this] { runHotkeyFlow(); });
  appState.setHotKey(AppState::HotKeyStatus(int(status)), HotKey::shortcutText(desktopSeam.globalKey()));
}

QString AppDelegate::recordHotKey(quint32 keySym, quint32 modifiers) {
  const HotKey::Status status =
      HotKey::registerHotKey(desktopSeam.globalKey(), keySym, modifiers, [this] { runHotkeyFlow(); });
  if (status == HotKey::Status::registered) {
    Choices::setRecordedHotKey({keySym, modifiers});
    appState.setHotKey(AppState::HotKeyStatus::registered, HotKey::shortcutText(desktopSeam.globalKey()));
    return {};
  }
  // Refused: the key in place before stays the hot key.
  registerHotKey();
  return QStringLiteral("%1 is in use by another program. Try another combination.")
      .arg(HotKey::text({keySym, modifiers}));
}

void AppDelegate::showTrayToolTip() {
  if (!trayIcon) return;
  const AppState& state = appState;
  const ModelManager& models = modelManager;
  TrayToolTip::Facts facts{models.kind(), models.fraction(), state.isWorking(), state.status(), {}};
  // A key that does not work is said here too, where the user looks first, and so is
  // what the user answered where the desktop asked for the key.
  const auto status = HotKey::Status(int(state.hotKeyStatus()));
  if (status == HotKey::Status::inUse || status == HotKey::Status::unavailable || status == HotKey::Status::declined ||
      (status == HotKey::Status::registered && desktopSeam.globalKey().askedUser()))
    facts.hotKeyTrouble = Platform::DesktopTexts::hotkeyLine(status, state.hotKeyText());
  trayIcon->setToolTip(TrayToolTip::text(facts));
}

void AppDelegate::runHotkeyFlow() {
  HotkeyFlow::run(appState, [this] { showPopover(); });
}

void AppDelegate::nameTrayIcon() {
  // Qt's embedded tray icon is a widget of its own; screen readers read its name.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QSystemTrayIconSys")) {
      widget->setAccessibleName(QStringLiteral("Brevio"));
      widget->setWindowTitle(QStringLiteral("Brevio"));
    }
  }
}

bool AppDelegate::isTrayIconWindow(const QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits("QSystemTrayIconSys") && widget->windowHandle() == window) return true;
  return false;
}

void AppDelegate::installOwnWindowHider() {
  // Called on the capturing thread, which waits for the main thread to hide the windows,
  // but never past its token: at Quit the main thread is waiting for that very thread.
  const QPointer<AppDelegate> self(this);
  ScreenGrab::setOwnWindowHider([self](const QRect& area, const CancelToken& token) -> std::function<void()> {
    struct Hiding {
      std::mutex lock;
      std::condition_variable doneChanged;
      bool done = false;
      QList<QPointer<QWindow>> hidden;
    };
    const auto hiding = std::make_shared<Hiding>();
    auto hide = [self, hiding, area] {
      QList<QPointer<QWindow>> hidden;
      if (self) {
        // Where the compositor places windows we do not know where ours are: all go.
        const bool placed = self->desktopSeam.placesWindows();
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
          if (!window->isVisible() || isTrayIconWindow(window)) continue;
          if (placed && !deviceArea(window).intersects(area)) continue;
          window->hide();
          hidden.append(window);
        }
        // A round trip: the server has unmapped them before the capture starts.
        if (!hidden.isEmpty()) self->desktopSeam.sync();
      }
      std::lock_guard guard(hiding->lock);
      hiding->hidden = hidden;
      hiding->done = true;
      hiding->doneChanged.notify_all();
    };
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      hide();
    } else {
      QMetaObject::invokeMethod(QCoreApplication::instance(), hide, Qt::QueuedConnection);
      std::unique_lock guard(hiding->lock);
      while (!hiding->done && !token.isCancelled()) hiding->doneChanged.wait_for(guard, std::chrono::milliseconds(50));
      if (!hiding->done) return {};
    }
    const QList<QPointer<QWindow>> hidden = hiding->hidden;
    if (hidden.isEmpty()) return {};
    return [self, hidden] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, hidden] {
            if (!self) return;
            for (const QPointer<QWindow>& window : hidden) {
              if (!window) continue;
              // Where it was put, not where the window manager reports it (which may add its own offsets).
              if (window == self->popover.get())
                self->popover->present(self->placed);
              else
                window->show();
            }
          },
          Qt::QueuedConnection);
    };
  });
}

bool AppDelegate::isPopoverShown() const { return popover && popover->isVisible(); }

PopoverWindow& AppDelegate::ensurePopover() {
  // Made when first shown: the tray icon and the hot key need none of it, and
  // a Qt Quick window brings the scene's memory along.
  if (!popover) {
    popover = PopoverContent::create(desktopSeam, appState, modelManager);
    popover->setRestDelay(popoverRestDelay);
  }
  return *popover;
}

void AppDelegate::togglePopover() {
  if (isPopoverShown()) {
    performClose();
    return;
  }
  // Only a tray whose icon geometry we cannot see gets its click after the pointer watch closed the popover.
  const bool iconUnseen = trayIcon && trayIcon->geometry().isEmpty();
  if (iconUnseen && sinceOutsideClose.isValid() && sinceOutsideClose.elapsed() < trayClickAfterCloseMs) return;
  showPopover();
}

void AppDelegate::showPopover() {
  appState.prepareModel();  // a request from the popover is likely
  PopoverWindow& window = ensurePopover();
  if (!isPopoverShown()) {
    // Another program may have let go of the key since.
    if (appState.hotKeyStatus() == AppState::HotKeyStatus::inUse) registerHotKey();
    placed = placement();
  }
  window.present(placed);
}

QRect AppDelegate::placement() const {
  if (!desktopSeam.placesWindows()) {
    // The compositor places the window, and the pointer's position is only where it last
    // was inside our own windows: the full size, fitted to the output alone.
    const QScreen* screen = popover && popover->screen() ? popover->screen() : QGuiApplication::primaryScreen();
    return PopoverPlacement::fittedCentred(PopoverWindow::contentSize, desktopSeam.workArea(screen));
  }
  const QPoint pointer = QCursor::pos();
  if (!hasTray()) return PopoverPlacement::fittedCentred(PopoverWindow::contentSize, availableAt(pointer));
  QRect icon = trayIcon && trayIcon->isVisible() ? trayIcon->geometry() : QRect();
  // A tray that keeps its icon's place to itself: where it was clicked last, else the
  // panel's end where trays sit; the pointer only where no panel says where that is.
  if (icon.isEmpty()) icon = trayClickAnchor;
  if (icon.isEmpty()) icon = PopoverPlacement::panelTrayAnchor(desktopSeam.panelAreas());
  return PopoverPlacement::fittedAnchored(PopoverWindow::contentSize, PopoverWindow::minimumHeight, icon, pointer,
                                          availableAt(icon.isEmpty() ? pointer : icon.center()));
}

void AppDelegate::performClose() {
  if (popover) popover->hide();
}

void AppDelegate::reopen() { showPopover(); }

void AppDelegate::setPopoverRestDelay(std::chrono::milliseconds delay) {
  popoverRestDelay = delay;
  if (popover) popover->setRestDelay(delay);
}

bool AppDelegate::isOwnWindowAt(QPoint position) const {
  if (trayIcon && trayIcon->isVisible() && trayIcon->geometry().contains(position)) return true;
  // Where the tray keeps the icon's place to itself: about where it was clicked. A click
  // there is the tray's to report (and its report may come before the click's own).
  if (trayIcon && trayIcon->geometry().isEmpty() && !trayClickAnchor.isEmpty() &&
      PopoverPlacement::iconAround(trayClickAnchor).contains(position))
    return true;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible()) continue;
    // The window's own area in screen coordinates, also for a window embedded in a tray.
    if (QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(position)) return true;
    // A framed window of ours (a file dialog) owns its frame too.
    if (!(window->flags() & Qt::FramelessWindowHint) && window->frameGeometry().contains(position)) return true;
  }
  return false;
}

void AppDelegate::closeOnOutsideClick(QPoint position) {
  if (!isPopoverShown() || isOwnWindowAt(position)) return;
  // The user is still at work with us: picking an area of the screen, or in a dialog of
  // ours (clicks in the desktop's file chooser land outside our windows).
  if (ScreenGrab::isSelectingArea() || Views::isDialogOpen() || QGuiApplication::modalWindow()) return;
  performClose();
  sinceOutsideClose.start();
}
