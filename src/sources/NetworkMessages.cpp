#include "sources/NetworkMessages.h"

namespace NetworkMessages {

QString hostOf(const QUrl& url) {
  QString host = url.host(QUrl::FullyDecoded);
  if (host.contains(u':')) host = u'[' + host + u']';  // an IPv6 address
  return url.port() >= 0 ? host + u':' + QString::number(url.port()) : host;
}

QString timedOut(const QUrl& url) {
  return QStringLiteral("%1 did not answer in time. Check the address, or try again later.").arg(hostOf(url));
}

bool isPlainAnswer(const QNetworkReply& reply) {
  // OpenSSL's words for a first record that is not TLS; only classified, never shown.
  return reply.error() == QNetworkReply::SslHandshakeFailedError &&
         reply.errorString().contains(QLatin1String("wrong version number"), Qt::CaseInsensitive);
}

QString failure(QNetworkReply::NetworkError error, const QUrl& url, bool plainAnswer) {
  const QString host = hostOf(url);
  switch (error) {
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("Brevio could not find %1. Check the address and your connection.").arg(host);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return timedOut(url);
    case QNetworkReply::SslHandshakeFailedError:
      if (plainAnswer)
        return QStringLiteral(
                   "%1 does not offer a secure connection. Check the address; for a server on your own "
                   "network, type http:// before it.")
            .arg(host);
      return QStringLiteral(
                 "The secure connection to %1 failed: its certificate could not be verified. Check the "
                 "address and your computer's date and time.")
          .arg(host);
    case QNetworkReply::TooManyRedirectsError:
      return QStringLiteral("%1 redirects too often. Check the address.").arg(host);
    case QNetworkReply::InsecureRedirectError:
      return QStringLiteral("%1 redirects from a secure address to an insecure one, which Brevio does not follow.")
          .arg(host);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
      return QStringLiteral("Brevio could not reach %1 through the proxy. Check your proxy settings.").arg(host);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
      return QStringLiteral("%1 did not answer as a web server does. Check the address.").arg(host);
    default:
      return QStringLiteral("Brevio could not reach %1. Check the address and your connection.").arg(host);
  }
}

bool isStatusError(QNetworkReply::NetworkError error) {
  const int code = int(error);
  return (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError ||
         (code >= 401 && code <= 499);
}

}  // namespace NetworkMessages
