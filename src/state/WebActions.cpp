#include <QCoreApplication>

#include "sources/DocumentReader.h"
#include "sources/HTMLText.h"
#include "state/AppState.h"

QString AppState::schemeNoteFor(const QString& scheme) {
  return QStringLiteral("No scheme was typed: Brevio used %1://.").arg(scheme);
}

void AppState::fetchURL() {
  // Read once, untrimmed: the label is the address exactly as typed.
  const QString typed = urlString_;
  setSchemeNote(QString());
  const bool schemeTyped = typed.contains(QLatin1String("://"));
  readSource(QStringLiteral("Fetching page…"), typed,
             [self = QPointer<AppState>(this), typed, schemeTyped](const CancelTokenPtr& token) {
               QUrl requested;
               // Which scheme was put in front, said whether the page came or not.
               const auto tell = [&] {
                 if (schemeTyped || !requested.isValid()) return;
                 QMetaObject::invokeMethod(
                     QCoreApplication::instance(),
                     [self, token, typed, note = schemeNoteFor(requested.scheme())] {
                       if (self && !token->isCancelled() && self->urlString_ == typed) self->setSchemeNote(note);
                     },
                     Qt::QueuedConnection);
               };
               QString text;
               try {
                 // A PDF, DOCX or picture at the address is what the user asked to read.
                 text = HTMLText::fetch(
                     typed,
                     [](const QString& path, const QString& suffix) { return DocumentReader::readAs(path, suffix); },
                     token, &requested);
               } catch (...) {
                 tell();
                 throw;
               }
               tell();
               return text;
             });
}
