#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

// What a person reads when a transfer fails: the host is named and the message
// says what to try. The network library's own words are never shown.
namespace NetworkMessages {

// "host" or "host:port" of the address, as the user would type it.
QString hostOf(const QUrl& url);

// "HOST did not answer in time. Check the address, or try again later."
QString timedOut(const QUrl& url);

// The message for a transfer of `url` that ended with `error` (not a status error).
// `plainAnswer` says the TLS handshake met a server that answered without TLS.
QString failure(QNetworkReply::NetworkError error, const QUrl& url, bool plainAnswer = false);

// True when the failed handshake met a plain HTTP server (it sent no TLS record).
bool isPlainAnswer(const QNetworkReply& reply);

// True when Qt derives `error` from a complete response's status code, so the
// status, not the transport, decides the message.
bool isStatusError(QNetworkReply::NetworkError error);

}  // namespace NetworkMessages
