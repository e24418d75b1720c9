#include "ui/Views.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStandardPaths>

#include "core/Text.h"
#include "platform/DesktopTexts.h"
#include "sources/OcrImage.h"
#include "state/AppState.h"
#include "summarize/Brevio.h"
#include "ui/Markdown.h"

QStringList Views::tabLabels() {
  QStringList labels;
  for (auto tab : {AppState::Tab::clipboard, AppState::Tab::document, AppState::Tab::web, AppState::Tab::capture})
    labels << AppState::tabName(tab);
  return labels;
}

QStringList Views::modeLabels() {
  QStringList labels;
  for (auto mode : Brevio::allModes) labels << Brevio::modeName(mode);
  return labels;
}

QStringList Views::lengthLabels() {
  return {QStringLiteral("Brief"), QStringLiteral("Balanced"), QStringLiteral("Detailed")};
}

namespace {

// "Title (*.a *.b)" from the glob patterns of the given MIME types and their descendants.
QString filter(const QString& title, const QStringList& patterns) {
  QStringList unique;
  for (const QString& p : patterns)
    if (!unique.contains(p)) unique << p;
  return title + QStringLiteral(" (") + unique.join(u' ') + u')';
}

// Text files people summarize; every other file can still be read as text
// through the readers, but a filter listing hundreds of patterns is unusable.
QStringList textPatterns() {
  QStringList patterns;
  for (const char* ext :
       {"txt",  "text", "md",   "markdown", "csv",  "tsv", "log", "json", "xml",  "html", "htm", "xhtml",
        "yaml", "yml",  "toml", "ini",      "conf", "tex", "rst", "org",  "adoc", "srt",  "vtt", "eml",
        "c",    "h",    "cpp",  "hpp",      "py",   "js",  "ts",  "java", "go",   "rs",   "sh",  "sql"})
    patterns << QStringLiteral("*.") + QString::fromLatin1(ext);
  return patterns;
}

}  // namespace

QStringList Views::fileNameFilters() {
  // Exactly the pictures the document reader sends to text recognition.
  QStringList images;
  for (const QString& suffix : OcrImage::fileSuffixes()) images << QStringLiteral("*.") + suffix;
  const QStringList text = textPatterns();
  const QStringList pdf{QStringLiteral("*.pdf")};
  const QStringList plain{QStringLiteral("*.txt"), QStringLiteral("*.text")};
  const QStringList rtf{QStringLiteral("*.rtf")};
  const QStringList docx{QStringLiteral("*.docx")};
  const QStringList markdown{QStringLiteral("*.md"), QStringLiteral("*.markdown")};
  const QStringList openDocument{QStringLiteral("*.odt"),  QStringLiteral("*.fodt"), QStringLiteral("*.odp"),
                                 QStringLiteral("*.fodp"), QStringLiteral("*.ods"),  QStringLiteral("*.fods"),
                                 QStringLiteral("*.ott")};
  const QStringList epub{QStringLiteral("*.epub")};
  const QStringList html{QStringLiteral("*.html"), QStringLiteral("*.htm"), QStringLiteral("*.xhtml")};
  const QStringList all = pdf + openDocument + docx + epub + rtf + html + plain + markdown + images + text;
  return {
      filter(QStringLiteral("Documents"), all),
      filter(QStringLiteral("PDF"), pdf),
      filter(QStringLiteral("OpenDocument"), openDocument),
      filter(QStringLiteral("EPUB"), epub),
      filter(QStringLiteral("Web pages"), html),
      filter(QStringLiteral("Plain text"), plain),
      filter(QStringLiteral("RTF"), rtf),
      filter(QStringLiteral("Images"), images),
      filter(QStringLiteral("Text"), text),
      filter(QStringLiteral("DOCX"), docx),
      filter(QStringLiteral("Markdown"), markdown),
      // Any other file is read as plain text.
      QStringLiteral("All files (*)"),
  };
}

QString Views::offlinePromise() { return Platform::DesktopTexts::offlinePromise(); }

QString Views::captureNote() { return Platform::DesktopTexts::captureNote(); }

QString Views::hotkeyFooter(int status, const QString& shortcut) {
  return Platform::DesktopTexts::hotkeyFooter(Platform::GlobalKey::Status(status), shortcut);
}

QString Views::sourceInfo(const QString& label, int words) {
  // Grouped as the user's locale writes numbers ("600,000 words").
  return label + QStringLiteral(" \u00b7 ") + QLocale().toString(words) +
         (words == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

QUrl Views::chooserFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return QUrl::fromLocalFile(documents);
  return QUrl::fromLocalFile(QDir::homePath());
}

namespace {
bool dialogOpen = false;
}  // namespace

void Views::setDialogOpen(bool open) { dialogOpen = open; }

void Views::grabKeyboard(QQuickItem* item, bool on) {
  if (item && item->window()) item->window()->setKeyboardGrabEnabled(on);
}

bool Views::isDialogOpen() { return dialogOpen; }

QString Views::markdownHtml(const QString& output) { return Markdown::html(Markdown::render(output)); }

void Views::openLink(const QString& link) {
  if (Markdown::isOpenableLink(link)) QDesktopServices::openUrl(QUrl(link));
}

void Views::openNote(const QString& path) {
  if (!path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString Views::trimmedBlanks(const QString& text) { return Text::trimmedBlanks(text); }

QUrl Views::firstFileUrl(const QList<QUrl>& urls) {
  if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
  return urls.first();
}
