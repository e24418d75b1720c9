#include "sources/DocumentReader.h"
#include "sources/HTMLText.h"
#include "state/AppState.h"

void AppState::fetchURL() {
  // Read once, untrimmed: the label is the address exactly as typed.
  const QString typed = urlString_;
  readSource(QStringLiteral("Fetching page…"), typed, [typed](const CancelTokenPtr& token) {
    // A PDF, DOCX or picture at the address is what the user asked to read.
    return HTMLText::fetch(
        typed, [](const QString& path, const QString& suffix) { return DocumentReader::readAs(path, suffix); }, token);
  });
}
