#include "sources/HTMLText.h"
#include "state/AppState.h"

void AppState::fetchURL() {
  // Read once, untrimmed: the label is the address exactly as typed.
  const QString typed = urlString_;
  readSource(QStringLiteral("Fetching page…"), typed, [typed] { return HTMLText::fetch(typed); });
}
