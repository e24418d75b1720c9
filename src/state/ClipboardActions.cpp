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

// writeText replaces everything the clipboard held, so no separate clear is needed.
void AppState::copyMarkdown() {
  Clipboard::writeText(output_);
  flash(QStringLiteral("Markdown copied"));
}

void AppState::replaceClipboard() {
  QString plain = output_;
  plain.remove(QStringLiteral("**"));
  Clipboard::writeText(plain);
  flash(QStringLiteral("Clipboard replaced"));
}
