#include "core/Text.h"
#include "platform/Clipboard.h"
#include "state/AppState.h"

void AppState::useClipboard() {
  const std::optional<QString> text = Clipboard::readText();
  if (!text || Text::trimmed(*text).isEmpty()) {
    setErrorMessage(QStringLiteral("The clipboard has no text."));
    return;
  }
  setSource(*text, QStringLiteral("Clipboard"));
}

QString AppState::shortenedMark() { return QStringLiteral("Stopped before the end: this summary is shortened."); }

QString AppState::outputForCopy(bool markdown) const {
  QString text = output_;
  if (!markdown) text.remove(QStringLiteral("**"));
  if (outputShortened_) {
    const QString mark = shortenedMark();
    text += QStringLiteral("\n\n") + (markdown ? u'*' + mark + u'*' : mark);
  }
  return text;
}

// writeText replaces everything the clipboard held, so no separate clear is needed.
void AppState::copyMarkdown() {
  Clipboard::writeText(outputForCopy(true));
  flash(QStringLiteral("Markdown copied"));
}

void AppState::replaceClipboard() {
  Clipboard::writeText(outputForCopy(false));
  flash(QStringLiteral("Clipboard replaced"));
}
