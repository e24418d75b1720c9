#include <zlib.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "core/AppError.h"
#include "core/Input.h"
#include "core/Text.h"
#include "sources/HTMLText.h"

namespace HTMLText {

namespace {

constexpr int timeoutMilliseconds = 20'000;
constexpr qsizetype readerTextThreshold = 80;

// The client's words for a body it could not inflate, with the reason it leaves out.
constexpr char decompressionFailed[] = "Decompression failed: ";

// A gzip or zlib body inflated as it arrives; any other body passes unchanged.
class Inflater {
 public:
  explicit Inflater(bool compressed) : compressed(compressed) {
    if (compressed) inflateInit2(&stream, 15 + 32);  // gzip or zlib, told by the header
  }
  ~Inflater() {
    if (compressed) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Appends what `piece` holds to `out`, stopping once `out` reaches `limit`;
  // false when the compressed data is damaged.
  bool add(const QByteArray& piece, QByteArray& out, qint64 limit) {
    if (!compressed) {
      out += piece;
      return true;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    stream.avail_in = uInt(piece.size());
    while (!ended && out.size() < limit) {
      char buffer[64 << 10];
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      const int result = inflate(&stream, Z_NO_FLUSH);
      out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
      if (result == Z_STREAM_END)
        ended = true;
      else if (result == Z_BUF_ERROR)
        break;  // needs more input
      else if (result != Z_OK)
        return false;
    }
    return true;
  }
  // True unless a compressed body stopped before its end.
  bool complete() const { return !compressed || ended; }

 private:
  bool compressed;
  bool ended = false;
  z_stream stream{};
};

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
  // Asked for by name, so the client leaves the body compressed and it is inflated
  // here, piece by piece, only up to the limit.
  request.setRawHeader("Accept-Encoding", "gzip, deflate");
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0 (Macintosh) Brevio/1.0"));

  // A manager of its own for this one request: its cookies die with it, and it
  // has no cache and no credentials.
  QNetworkAccessManager manager;
  QEventLoop loop;
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  // Bounded, so the client waits for us instead of piling the body up unread.
  reply->setReadBufferSize(1 << 20);
  // The body is taken as it arrives, up to the limit (after decompression); the
  // whole response has the timeout as its deadline, not only each silence.
  QByteArray body;
  bool tooLarge = false, late = false, damaged = false;
  std::unique_ptr<Inflater> inflater;
  auto take = [&](const QByteArray& piece) {
    if (tooLarge || damaged) return;
    if (!inflater) {
      const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
      inflater = std::make_unique<Inflater>(encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate");
    }
    damaged = !inflater->add(piece, body, Input::textLimit + 1);
    tooLarge = body.size() > Input::textLimit;
    if (tooLarge || damaged) reply->abort();
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { take(reply->readAll()); });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    late = true;
    reply->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  deadline.start(timeoutMilliseconds);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (tooLarge)
    throw AppError(Input::tooLargeMessage(QStringLiteral("The page"), QStringLiteral("pages"), Input::textLimit));
  if (damaged)
    throw AppError(QLatin1String(decompressionFailed) + QStringLiteral("the page's compressed body is damaged."));
  // Qt names its own abort, and the transfer timeout's, "Operation canceled".
  if (late || reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
    throw AppError(QStringLiteral("The server did not answer in time."));

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    const int code = status.toInt();
    if (code < 200 || code > 299) throw AppError(QStringLiteral("The page returned HTTP %1.").arg(code));
  }
  if (reply->error() != QNetworkReply::NoError) throw AppError(reply->errorString());

  take(reply->readAll());
  if (tooLarge)
    throw AppError(Input::tooLargeMessage(QStringLiteral("The page"), QStringLiteral("pages"), Input::textLimit));
  if (damaged || (inflater && !inflater->complete()))
    throw AppError(QLatin1String(decompressionFailed) + QStringLiteral("the page's compressed body is damaged."));
  const QString text = readerText(Input::decodeText(std::move(body)));
  if (Text::characterCount(text) < readerTextThreshold)
    throw AppError(QStringLiteral("Couldn't find readable text on that page."));
  return text;
}

}  // namespace HTMLText
