#include "sources/HTMLBody.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include "core/Input.h"

namespace HTMLBody {

namespace {

QByteArray mediaOf(const QByteArray& contentType) {
  const qsizetype semicolon = contentType.indexOf(';');
  return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// The value after `name=` in `text` from `from` on: quoted or up to a delimiter.
QByteArray valueAfter(const QByteArray& text, qsizetype at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < text.size() && (text[at] == '"' || text[at] == '\'')) ++at;
  qsizetype end = at;
  while (end < text.size() && !QByteArrayView(" \t\r\n\"';>/").contains(text[end])) ++end;
  return text.mid(at, end - at).toLower();
}

QByteArray headerCharset(const QByteArray& contentType) {
  const QByteArray lower = contentType.toLower();
  const qsizetype at = lower.indexOf("charset=");
  return at < 0 ? QByteArray() : valueAfter(lower, at + 8);
}

bool startsWithImage(QByteArrayView b) {
  return b.startsWith("\x89PNG\r\n\x1A\n") || b.startsWith("\xFF\xD8\xFF") || b.startsWith("GIF87a") ||
         b.startsWith("GIF89a") || b.startsWith(QByteArrayView("II*\0", 4)) ||
         b.startsWith(QByteArrayView("MM\0*", 4)) ||
         (b.startsWith("RIFF") && b.size() >= 12 && b.sliced(8, 4) == "WEBP") ||
         (b.size() >= 12 && b.sliced(4, 4) == "ftyp");
}

}  // namespace

Type declared(const QByteArray& contentType) {
  const QByteArray media = mediaOf(contentType);
  Type type;
  type.media = media;
  if (media.isEmpty() || media == "application/octet-stream" || media == "binary/octet-stream") {
    type.kind = Kind::refused;  // until its bytes say what it is
  } else if (media == "application/pdf" || media == "application/x-pdf") {
    type = {Kind::document, QStringLiteral("pdf"), media};
  } else if (media == "application/vnd.openxmlformats-officedocument.wordprocessingml.document") {
    type = {Kind::document, QStringLiteral("docx"), media};
  } else if (media == "application/rtf" || media == "text/rtf") {
    type = {Kind::document, QStringLiteral("rtf"), media};
  } else if (media == "image/svg+xml") {
    type.kind = Kind::refused;
  } else if (media.startsWith("image/")) {
    // The picture reader tells the format from the bytes; the suffix only says "picture".
    type = {Kind::document,
            media == "image/heic" || media == "image/heif" ? QStringLiteral("heic") : QStringLiteral("png"), media};
  } else if (media.startsWith("text/") || media == "application/xhtml+xml" || media == "application/xml" ||
             media.endsWith("+xml") || media == "application/json") {
    type.kind = Kind::page;
  } else {
    type.kind = Kind::refused;
  }
  return type;
}

Type sniffed(const Type& declaredType, const QByteArray& head) {
  const bool generic = declaredType.media.isEmpty() || declaredType.media == "application/octet-stream" ||
                       declaredType.media == "binary/octet-stream";
  if (!generic) return declaredType;
  const QByteArrayView b(head);
  if (b.startsWith("%PDF-")) return {Kind::document, QStringLiteral("pdf"), declaredType.media};
  if (b.startsWith("PK\x03\x04")) return {Kind::document, QStringLiteral("docx"), declaredType.media};
  if (b.startsWith("{\\rtf")) return {Kind::document, QStringLiteral("rtf"), declaredType.media};
  if (startsWithImage(b)) return {Kind::document, QStringLiteral("png"), declaredType.media};
  // No type at all: a page, as servers that name none mostly send one.
  if (declaredType.media.isEmpty()) return {Kind::page, QString(), declaredType.media};
  return declaredType;
}

QByteArray metaCharset(const QByteArray& body) {
  const QByteArray head = body.left(4096).toLower();
  qsizetype at = 0;
  while ((at = head.indexOf("<meta", at)) >= 0) {
    const qsizetype end = head.indexOf('>', at);
    const QByteArray tag = head.mid(at, end < 0 ? -1 : end - at);
    const qsizetype charset = tag.indexOf("charset=");
    if (charset >= 0) {
      const QByteArray value = valueAfter(tag, charset + 8);
      if (!value.isEmpty()) return value;
    }
    at += 5;
  }
  return {};
}

QString decode(QByteArray&& body, const QByteArray& contentType) {
  const QByteArrayView view(body);
  const bool marked = view.startsWith("\xEF\xBB\xBF") || view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF") ||
                      view.startsWith(QByteArrayView("\0\0\xFE\xFF", 4));
  if (marked || view.isValidUtf8()) return Input::decodeText(std::move(body));
  QByteArray charset = headerCharset(contentType);
  if (charset.isEmpty()) charset = metaCharset(body);
  if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
    QStringDecoder decoder(charset.constData());
    if (decoder.isValid()) {
      QString text = decoder.decode(view);
      body = QByteArray();
      return text;
    }
  }
  return Input::decodeText(std::move(body));
}

}  // namespace HTMLBody
