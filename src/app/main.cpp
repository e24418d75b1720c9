// The tray application: no main window, an icon in the tray, the popover and the global hot key.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>

#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "core/Jobs.h"
#include "model/ModelManager.h"
#include "platform/Clipboard.h"
#include "platform/ColorScheme.h"
#include "platform/Desktop.h"
#include "state/AppState.h"
#include "state/Choices.h"
#include "summarize/LlamaEngine.h"
#include "ui/Popover.h"

#ifdef BREVIO_TEST_BUILD
#include "app/TestProbe.h"
#endif

namespace {

// Qt aborts in its platform plugin loader when no display server is named; a
// platform chosen by name (offscreen, for tests) needs none.
bool hasGraphicalSession() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!hasGraphicalSession()) {
    std::fputs("Brevio needs a graphical session.\n", stderr);
    return 1;
  }
  LlamaEngine::initializeBackend();
  // The desktop's own file chooser through the xdg-desktop-portal; the platform theme it
  // wraps is still the desktop's. A theme the user chose is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brevio"));
  QApplication::setApplicationVersion(QStringLiteral(BREVIO_VERSION));
  QApplication::setDesktopFileName(QStringLiteral(BREVIO_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/brevio/brevio.svg")));
  // Closing the popover is not quitting: only Quit is.
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Summarizes text with a language model on this computer."));
  options.addHelpOption();
  options.addVersionOption();
  // What a desktop's own shortcut runs where the desktop owns global keys.
  const QCommandLineOption hotkey(QStringLiteral("hotkey"),
                                  QStringLiteral("Summarize the selection or the front window, as the hot key does."));
  options.addOption(hotkey);
  options.process(app);
  const bool forHotkey = options.isSet(hotkey);

  SingleInstance instance;
  if (instance.handOverToRunning(forHotkey ? SingleInstance::Request::hotkey : SingleInstance::Request::show)) return 0;

  // The composition root: each long-lived object is made once, here, and handed to
  // those that use it. Declared in the order they may be needed, so each outlives
  // its users; every background job is joined before any of them goes.
  Jobs jobs;
  const std::unique_ptr<Platform::Desktop> desktop = Platform::Desktop::make(jobs);
  Clipboard::useDesktop(desktop.get());
  ModelManager models(ModelManager::defaultURL());
  LlamaEngine engine;
  ColorScheme colorScheme;
  AppState state(*desktop, models, engine, jobs);
  Choices::keep(state);

  Ui::setUp();
  Ui::followDesktopTheme(colorScheme);

  AppDelegate delegate(state, models, *desktop, colorScheme);
  QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::reopen);
  QObject::connect(&instance, &SingleInstance::hotkeyRequested, &delegate, &AppDelegate::runHotkeyFlow);
#ifdef BREVIO_TEST_BUILD
  // Test builds only: what the application shows, for the tests that drive it from outside.
  if (qEnvironmentVariableIsSet(TestProbe::variable))
    instance.setProbe([&delegate, &engine] { return TestProbe::snapshot(delegate, engine); });
  // Test builds only: the model comes from a server the test runs on 127.0.0.1.
  if (const QString url = qEnvironmentVariable("BREVIO_TEST_MODEL_URL"); !url.isEmpty()) models.setURL(QUrl(url));
  // Test builds only: a keep-alive short enough for a benchmark to see it run out.
  if (const int ms = qEnvironmentVariableIntValue("BREVIO_TEST_KEEP_ALIVE_MS"); ms > 0)
    engine.setKeepAlive(std::chrono::milliseconds(ms));
  // Test builds only: the hidden popover's scene rests that much sooner.
  if (const int ms = qEnvironmentVariableIntValue("BREVIO_TEST_REST_MS"); ms > 0)
    delegate.setPopoverRestDelay(std::chrono::milliseconds(ms));
#endif
  delegate.start(forHotkey);
  const int code = app.exec();
  // Quit cancels every job (a summary's evaluation aborts within a graph step, a
  // read or a capture at its next check) and waits for them: a thread left inside
  // llama.cpp or Tesseract would crash the exit.
  jobs.shutDown();
  engine.shutDown();
  Clipboard::useDesktop(nullptr);
  return code;
}
