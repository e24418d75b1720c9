#include "app/cli/Cli.h"
#include "core/AppError.h"
#include "core/Jobs.h"
#include "platform/Desktop.h"
#include "sources/OCR.h"
#include "sources/ScreenGrab.h"
#include "summarize/Brevio.h"

namespace {

std::optional<ScreenGrab::Kind> kindFromName(const QString& name) {
  if (name == u"window") return ScreenGrab::Kind::window;
  if (name == u"screen") return ScreenGrab::Kind::screen;
  if (name == u"area") return ScreenGrab::Kind::selection;
  return std::nullopt;
}

// Prints the text the application would take as its source, cleaned the same way.
int capture(const QStringList& args) {
  const auto kind = args.size() == 1 ? kindFromName(args.first()) : std::nullopt;
  if (!kind) {
    Cli::printError(QStringLiteral("Usage: brevio-cli capture window|screen|area"));
    return 2;
  }
  try {
    Jobs jobs;
    const std::unique_ptr<Platform::Desktop> desktop = Platform::Desktop::make(jobs);
    const QString text = Brevio::normalize(ScreenGrab::captureText(desktop->capture(), *kind));
    const QString hint = OCR::takeLanguageHint();
    if (!hint.isEmpty()) Cli::printError(hint);
    if (text.isEmpty()) throw AppError(QStringLiteral("No text found in ") + ScreenGrab::label(*kind) + u'.');
    Cli::print(text + u'\n');
    return 0;
  } catch (const AppError& error) {
    Cli::printError(error.message);
  } catch (const std::exception& error) {
    Cli::printError(QString::fromLocal8Bit(error.what()));
  }
  return 1;
}

const Cli::Registrar registrar(Cli::Command{
    QStringLiteral("capture"), QStringLiteral("capture window|screen|area"),
    QStringLiteral("read the text of the frontmost window, the screen or a selected area"), capture});

}  // namespace
