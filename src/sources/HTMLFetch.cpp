#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>
#include <memory>

#include "core/AppError.h"
#include "core/Text.h"
#include "sources/HTMLText.h"

namespace HTMLText {

namespace {

constexpr int timeoutMilliseconds = 20'000;
constexpr qsizetype readerTextThreshold = 80;

QString decodeBody(const QByteArray& body) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(body);
  if (!utf8.hasError()) return text;
  // Every byte sequence is valid Latin-1.
  return QString::fromLatin1(body);
}

QUrl parseAddress(const QString& typed) {
  QString address = Text::trimmed(typed);
  if (!address.contains(QLatin1String("://"))) address.prepend(QLatin1String("https://"));
  const QUrl url(address, QUrl::StrictMode);
  // QUrl lower-cases the scheme it reports, so the scheme is compared as typed.
  // An address without a host cannot be fetched either.
  const QString typedScheme = address.left(address.indexOf(u':'));
  const bool webScheme = typedScheme == u"http" || typedScheme == u"https";
  if (!url.isValid() || url.scheme().isEmpty() || !webScheme || url.host().isEmpty())
    throw AppError(QStringLiteral("Enter a valid web address."));
  return url;
}

}  // namespace

QString fetch(const QString& urlText) {
  const QUrl url = parseAddress(urlText);

  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMilliseconds);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0 (Macintosh) Brevio/1.0"));

  // A manager of its own for this one request: its cookies die with it, and it
  // has no cache and no credentials.
  QNetworkAccessManager manager;
  QEventLoop loop;
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    const int code = status.toInt();
    if (code < 200 || code > 299) throw AppError(QStringLiteral("The page returned HTTP %1.").arg(code));
  }
  if (reply->error() != QNetworkReply::NoError) throw AppError(reply->errorString());

  const QString text = readerText(decodeBody(reply->readAll()));
  if (Text::characterCount(text) < readerTextThreshold)
    throw AppError(QStringLiteral("Couldn't find readable text on that page."));
  return text;
}

}  // namespace HTMLText
