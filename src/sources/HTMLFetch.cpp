#include <zlib.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "core/AppError.h"
#include "core/Input.h"
#include "core/Text.h"
#include "sources/HTMLBody.h"
#include "sources/HTMLText.h"
#include "sources/NetworkMessages.h"

namespace HTMLText {

namespace {

constexpr int timeoutMilliseconds = 20'000;
// As many as browsers follow; a loop or a longer chain is said as such.
constexpr int mostRedirects = 20;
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

// Hosts on this machine or the local network, which seldom have certificates.
bool isLocalHost(const QString& host) {
  const QString lower = host.toLower();
  if (lower == u"localhost" || lower.endsWith(u".localhost") || lower.endsWith(u".local")) return true;
  QHostAddress address;
  if (!address.setAddress(host)) return false;
  if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast()) return true;
  for (const char* range : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"})
    if (address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(range)))) return true;
  return false;
}

// The address as typed, or with a scheme put in front when it has none: http://
// for a host of this machine or the local network, https:// for the rest.
QUrl parseAddress(const QString& typed, bool* schemeAdded) {
  QString address = Text::trimmed(typed);
  *schemeAdded = !address.contains(QLatin1String("://"));
  if (*schemeAdded) {
    const QUrl probe(QStringLiteral("http://") + address, QUrl::StrictMode);
    address.prepend(probe.isValid() && isLocalHost(probe.host()) ? QLatin1String("http://")
                                                                 : QLatin1String("https://"));
  }
  const QUrl url(address, QUrl::StrictMode);
  // QUrl lower-cases the scheme it reports, so the scheme is compared as typed.
  // An address without a host cannot be fetched either.
  const QString typedScheme = address.left(address.indexOf(u':'));
  const bool webScheme = typedScheme == u"http" || typedScheme == u"https";
  if (!url.isValid() || url.scheme().isEmpty() || !webScheme || url.host().isEmpty())
    throw AppError(QStringLiteral("Enter a valid web address."));
  return url;
}

// The content codings a body may carry: none, or one that inflates here.
enum class Coding { none, inflated, unknown };
Coding codingOf(const QByteArray& header, QByteArray* named) {
  QList<QByteArray> codings;
  for (const QByteArray& part : header.toLower().split(','))
    if (const QByteArray c = part.trimmed(); !c.isEmpty() && c != "identity") codings << c;
  *named = codings.join(", ");
  if (codings.isEmpty()) return Coding::none;
  // Compressed twice (or with a coding that was not asked for) is not taken apart.
  if (codings.size() == 1 && (codings[0] == "gzip" || codings[0] == "x-gzip" || codings[0] == "deflate"))
    return Coding::inflated;
  return Coding::unknown;
}

// One request and its whole response, within the deadline.
struct Response {
  QByteArray body;
  QByteArray contentType;
  HTMLBody::Type type;
  QUrl finalUrl;
};

Response get(const QUrl& url, bool schemeAdded, bool* retryPlain, const CancelTokenPtr& token) {
  *retryPlain = false;
  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMilliseconds);
  request.setMaximumRedirectsAllowed(mostRedirects);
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
  Response response;
  bool tooLarge = false, late = false, damaged = false, secured = false, refused = false;
  qint64 limit = Input::textLimit;
  QByteArray coding;
  std::unique_ptr<Inflater> inflater;
  auto take = [&](const QByteArray& piece) {
    if (tooLarge || damaged || refused) return;
    if (!inflater) {
      const Coding kind = codingOf(reply->rawHeader("Content-Encoding"), &coding);
      if (kind == Coding::unknown) {
        refused = true;
        reply->abort();
        return;
      }
      inflater = std::make_unique<Inflater>(kind == Coding::inflated);
      response.contentType = reply->rawHeader("Content-Type");
      response.type = HTMLBody::declared(response.contentType);
      // A document may be as large as a document file; a page is text.
      if (response.type.kind != HTMLBody::Kind::page) limit = Input::fileLimit;
    }
    damaged = !inflater->add(piece, response.body, limit + 1);
    tooLarge = response.body.size() > limit;
    if (tooLarge || damaged) reply->abort();
  };
  QObject::connect(reply.get(), &QNetworkReply::encrypted, &loop, [&] { secured = true; });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { take(reply->readAll()); });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    late = true;
    reply->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  deadline.start(timeoutMilliseconds);
  // The token is a flag, not a signal: looked at ten times a second.
  QTimer watch;
  bool cancelled = false;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (!token || !token->isCancelled()) return;
    cancelled = true;
    reply->abort();
  });
  if (token) watch.start(100);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (cancelled) throw UserCancelled(QString());
  response.finalUrl = reply->url();
  const QString host = NetworkMessages::hostOf(response.finalUrl);
  const auto tooLargeError = [&] {
    return limit == Input::textLimit
               ? AppError(Input::tooLargeMessage(QStringLiteral("The page"), QStringLiteral("pages"), Input::textLimit))
               : AppError(Input::tooLargeMessage(QStringLiteral("The document"), QStringLiteral("documents"), limit));
  };
  if (tooLarge) throw tooLargeError();
  if (refused)
    throw AppError(QStringLiteral("%1 sent the page in an encoding Brevio cannot read (%2).").arg(host, coding));
  if (damaged)
    throw AppError(QLatin1String(decompressionFailed) + QStringLiteral("the page's compressed body is damaged."));
  const QNetworkReply::NetworkError error = reply->error();
  const bool https = response.finalUrl.scheme() == u"https";
  // Qt names its own abort, and the transfer timeout's, "Operation canceled".
  if (late || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
    // A TLS greeting sent to a plain HTTP server waits for an answer that never comes.
    if (https && !secured)
      throw AppError(QStringLiteral("The secure connection to %1 did not complete. Check the address; for a server "
                                    "on your own network, type http:// before it.")
                         .arg(host));
    throw AppError(NetworkMessages::timedOut(response.finalUrl));
  }
  // A transport failure (also one met after a redirect) decides before any status.
  if (error != QNetworkReply::NoError && !NetworkMessages::isStatusError(error)) {
    const bool plain = NetworkMessages::isPlainAnswer(*reply);
    if (plain && schemeAdded) {
      *retryPlain = true;
      return response;
    }
    throw AppError(NetworkMessages::failure(error, response.finalUrl, plain));
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    const int code = status.toInt();
    if (code < 200 || code > 299) throw AppError(QStringLiteral("The page returned HTTP %1.").arg(code));
  }
  if (error != QNetworkReply::NoError) throw AppError(NetworkMessages::failure(error, response.finalUrl));

  take(reply->readAll());
  if (tooLarge) throw tooLargeError();
  if (damaged || (inflater && !inflater->complete()))
    throw AppError(QLatin1String(decompressionFailed) + QStringLiteral("the page's compressed body is damaged."));
  if (!inflater) response.type = HTMLBody::declared(response.contentType = reply->rawHeader("Content-Type"));
  response.type = HTMLBody::sniffed(response.type, response.body.left(16));
  return response;
}

// A document in a response is read as the same document on disk would be.
QString readDocument(const Response& response, const DocumentReading& read) {
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/brevio-web-XXXXXX.") + response.type.suffix);
  if (!file.open() || file.write(response.body) != response.body.size() || !file.flush())
    throw AppError(QStringLiteral("Could not keep the document to read it: %1").arg(file.errorString()));
  try {
    return read(file.fileName(), response.type.suffix);
  } catch (const AppError& error) {
    // The reader names the file it read, which is ours: the user knows the address.
    QString message = error.message;
    message.replace(QFileInfo(file.fileName()).fileName(), QStringLiteral("The document"));
    throw AppError(message);
  }
}

}  // namespace

QString fetch(const QString& urlText, const DocumentReading& readDocumentFile, const CancelTokenPtr& token,
              QUrl* requested) {
  bool schemeAdded = false;
  QUrl url = parseAddress(urlText, &schemeAdded);
  if (requested) *requested = url;
  bool retryPlain = false;
  Response response = get(url, schemeAdded, &retryPlain, token);
  if (retryPlain) {
    // Typed without a scheme, and the server answered TLS in plain HTTP: it has no secure version.
    url.setScheme(QStringLiteral("http"));
    if (requested) *requested = url;
    response = get(url, false, &retryPlain, token);
  }
  const QString host = NetworkMessages::hostOf(response.finalUrl);
  switch (response.type.kind) {
    case HTMLBody::Kind::refused:
      throw AppError(QStringLiteral("%1 sent a file of type %2, not a page or a document Brevio reads.")
                         .arg(host, response.type.media.isEmpty() ? QStringLiteral("unknown")
                                                                  : QString::fromLatin1(response.type.media)));
    case HTMLBody::Kind::document: {
      if (!readDocumentFile)
        throw AppError(
            QStringLiteral("%1 sent a document (%2), not a page.").arg(host, QString::fromLatin1(response.type.media)));
      const QString text = readDocument(response, readDocumentFile);
      if (Text::trimmed(text).isEmpty()) throw AppError(QStringLiteral("Couldn't find readable text on that page."));
      return text;
    }
    case HTMLBody::Kind::page:
      break;
  }
  const QString text = readerText(HTMLBody::decode(std::move(response.body), response.contentType));
  if (Text::characterCount(text) < readerTextThreshold)
    throw AppError(QStringLiteral("Couldn't find readable text on that page."));
  return text;
}

}  // namespace HTMLText
