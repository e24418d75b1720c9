#include "sources/SelectionGrabber.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "core/Text.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"

namespace {

constexpr int pollInterval = 25;  // ms
constexpr int mostPolls = 12;

std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = Text::trimmed(*text);
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Every answer goes through the event loop, so callers see one order of events.
void answerLater(const SelectionGrabber::Done& done, std::optional<QString> answer) {
  QTimer::singleShot(0, QCoreApplication::instance(), [done, answer = std::move(answer)] { done(answer); });
}

struct Copy {
  std::shared_ptr<bool> busy;
  quint64 count = 0;
  Clipboard::Snapshot snapshot;
  int polls = 0;
  SelectionGrabber::Done done;
};

void finish(const std::shared_ptr<Copy>& copy, std::optional<QString> answer) {
  *copy->busy = false;
  copy->done(std::move(answer));
}

void poll(const std::shared_ptr<Copy>& copy) {
  QTimer::singleShot(pollInterval, QCoreApplication::instance(), [copy] {
    ++copy->polls;
    if (Clipboard::revision() == copy->count) {
      if (copy->polls < mostPolls) return poll(copy);
      return finish(copy, std::nullopt);  // nothing was copied; the clipboard is as it was
    }
    const std::optional<QString> copied = Clipboard::readText();
    Clipboard::writeItems(copy->snapshot);
    finish(copy, nonEmptyTrimmed(copied));
  });
}

}  // namespace

Platform::Selection& SelectionGrabber::selection() { return desktop.selection(); }

void SelectionGrabber::startCopy(Done done) {
  const auto focused = selection().focusedApplication();
  if (!selection().canPostCopyKey() || (focused && isTerminal(focused->instance, focused->name))) {
    // A terminal's selection is in PRIMARY already, and Control-C would interrupt its program.
    *busy = false;
    return answerLater(done, std::nullopt);
  }
  auto copy = std::make_shared<Copy>();
  copy->busy = busy;
  copy->done = std::move(done);
  copy->count = Clipboard::revision();
  copy->snapshot = Clipboard::readItems();
  selection().postCopyKey();
  poll(copy);
}

bool SelectionGrabber::canReadOtherApps() { return selection().canReadOtherApps(); }

void SelectionGrabber::grab(Done done) {
  if (*busy || !canReadOtherApps()) return answerLater(done, std::nullopt);
  *busy = true;
  if (auto text = axSelectedText()) {
    *busy = false;
    return answerLater(done, std::move(text));
  }
  startCopy(std::move(done));
}

void SelectionGrabber::copySelection(Done done) {
  if (*busy || !canReadOtherApps()) return answerLater(done, std::nullopt);
  *busy = true;
  startCopy(std::move(done));
}

std::optional<QString> SelectionGrabber::axSelectedText() {
  if (auto text = nonEmptyTrimmed(selection().focusedSelection())) return text;
  return nonEmptyTrimmed(selection().frontPrimarySelection());
}

bool SelectionGrabber::isTerminal(const QString& instance, const QString& windowClass) {
  static const QStringList terminals = {
      QStringLiteral("xterm"),
      QStringLiteral("uxterm"),
      QStringLiteral("urxvt"),
      QStringLiteral("rxvt"),
      QStringLiteral("gnome-terminal"),
      QStringLiteral("gnome-terminal-server"),
      QStringLiteral("konsole"),
      QStringLiteral("kitty"),
      QStringLiteral("alacritty"),
      QStringLiteral("xfce4-terminal"),
      QStringLiteral("terminator"),
      QStringLiteral("tilix"),
      QStringLiteral("st"),
      QStringLiteral("st-256color"),
      QStringLiteral("org.wezfurlong.wezterm"),
      QStringLiteral("foot"),
      QStringLiteral("footclient"),
      QStringLiteral("lxterminal"),
      QStringLiteral("mate-terminal"),
      QStringLiteral("qterminal"),
      QStringLiteral("terminology"),
      QStringLiteral("sakura"),
      QStringLiteral("guake"),
      QStringLiteral("yakuake"),
      QStringLiteral("tilda"),
      QStringLiteral("eterm"),
      QStringLiteral("aterm"),
      QStringLiteral("roxterm"),
      QStringLiteral("termite"),
      QStringLiteral("cool-retro-term"),
      QStringLiteral("kgx"),
      QStringLiteral("org.gnome.console"),
      QStringLiteral("org.gnome.ptyxis"),
      QStringLiteral("com.raggesilver.blackbox"),
      QStringLiteral("com.mitchellh.ghostty"),
      QStringLiteral("contour"),
      QStringLiteral("rio"),
      QStringLiteral("wezterm"),
      QStringLiteral("x-terminal-emulator"),
      QStringLiteral("deepin-terminal"),
  };
  return terminals.contains(instance.toLower()) || terminals.contains(windowClass.toLower());
}
