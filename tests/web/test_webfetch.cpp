// Fetching pages from a server on 127.0.0.1 that the test runs: addresses,
// statuses, bodies, the request we send, the fetch action, and brevio-cli.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <thread>

#include "BuildTree.h"
#include "HttpServer.h"
#include "Processors.h"
#include "TestApp.h"
#include "core/AppError.h"
#include "model/ModelManager.h"
#include "sources/HTMLText.h"
#include "state/AppState.h"
#include "summarize/Brevio.h"

namespace {

const QByteArray userAgent = "Mozilla/5.0 (Macintosh) Brevio/1.0";

QByteArray article(const QByteArray& words) {
  return "<html><head><title>Brewing</title></head>\n<body><p>" + words +
         " is how the page begins, in a sentence long enough to keep.</p>"
         "<p>A second paragraph follows with more than thirty characters.</p></body></html>";
}

HttpServer::Response ok(const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
  HttpServer::Response r;
  r.body = body;
  r.headers = headers;
  return r;
}

HttpServer::Response status(int code, const QByteArray& body = {}) {
  HttpServer::Response r;
  r.status = code;
  r.body = body;
  return r;
}

struct Outcome {
  bool failed = false;
  QString text;  // the reader text, or the error's message
};

// Runs the fetch on a thread of its own, as the application does, while this
// thread serves the request.
Outcome fetchAway(const QString& address) {
  Outcome outcome;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      outcome.text = HTMLText::fetch(address);
    } catch (const AppError& error) {
      outcome.failed = true;
      outcome.text = error.message;
    }
    done = true;
  });
  QDeadlineTimer deadline(15'000);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  return outcome;
}

}  // namespace

class TestWebFetch : public QObject {
  Q_OBJECT
  HttpServer server;
  QString pageText;

 private Q_SLOTS:
  void initTestCase() {
    server.route("/page", ok(article("Warm the pot first")));
    server.route("/old", HttpServer::Response{301, {{"Location", "/page"}}, {}});
    server.route("/missing", status(404, article("Not found")));
    server.route("/broken", status(500, article("Server error")));
    server.route("/empty", status(204));
    server.route("/short", ok("<html><body><p>Too short to read, really.</p></body></html>"));
    server.route("/latin1", ok(article("Caf\xe9 cr\xe8me and na\xefve")));
    server.route("/utf8", ok(article("Caf\xc3\xa9 cr\xc3\xa8me"), {{"Content-Type", "text/html; charset=iso-8859-1"}}));
    server.route("/cookie", ok(article("A cookie is set here"), {{"Set-Cookie", "session=secret; Path=/"}}));
    pageText = HTMLText::readerText(QString::fromLatin1(article("Warm the pot first")));
  }

  void addresses_data() {
    QTest::addColumn<QString>("typed");  // %1 is the server's host and port
    QTest::addColumn<QString>("expected");
    const QString invalid = QStringLiteral("Enter a valid web address.");
    QTest::newRow("http") << "http://%1/page" << QString();
    QTest::newRow("white space around") << " \t http://%1/page \n" << QString();
    QTest::newRow("scheme in capitals") << "HTTP://%1/page" << invalid;
    QTest::newRow("scheme capitalised") << "Http://%1/page" << invalid;
    QTest::newRow("ftp") << "ftp://%1/page" << invalid;
    QTest::newRow("file") << "file:///etc/hostname" << invalid;
    QTest::newRow("other scheme with ://") << "mailto://someone@%1" << invalid;
    QTest::newRow("spaces inside") << "not a web address" << invalid;
    QTest::newRow("empty") << "" << invalid;
    QTest::newRow("only a scheme") << "https://" << invalid;
    QTest::newRow("bad port") << "javascript:alert(1)" << invalid;
  }
  void addresses() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const Outcome outcome = fetchAway(QString(typed).replace(u"%1"_qs, server.hostAndPort()));
    QCOMPARE(outcome.failed, !expected.isNull());
    QCOMPARE(outcome.text, expected.isNull() ? pageText : expected);
  }

  // Without "://" a host of this machine or the local network gets "http://"
  // (any other host "https://"). A scheme typed is kept, and a plain answer to
  // its TLS greeting is said as such.
  void addressWithoutScheme_data() {
    QTest::addColumn<QString>("typed");            // %1 is the port
    QTest::addColumn<QByteArrayList>("requests");  // how each request begins
    QTest::addColumn<QString>("failure");          // the message; empty when the page is read
    const QByteArray get = "GET /page ";
    const QByteArray tls = "\x16\x03";
    QTest::newRow("loopback address") << "127.0.0.1:%1/page" << QByteArrayList{get} << QString();
    QTest::newRow("localhost") << "localhost:%1/page" << QByteArrayList{get} << QString();
    QTest::newRow("https typed") << "https://127.0.0.1:%1/page" << QByteArrayList{tls}
                                 << "127.0.0.1:%1 does not offer a secure connection. Check the address; for a "
                                    "server on your own network, type http:// before it.";
  }
  void addressWithoutScheme() {
    QFETCH(QString, typed);
    QFETCH(QByteArrayList, requests);
    QFETCH(QString, failure);
    const QString port = QString::number(QUrl(server.url("/")).port());
    const qsizetype before = server.received.size();
    const Outcome outcome = fetchAway(typed.arg(port));
    QCOMPARE(outcome.failed, !failure.isEmpty());
    QCOMPARE(outcome.text, failure.isEmpty() ? pageText : failure.arg(port));
    const QList<QByteArray> seen = server.requestsSince(before);
    QCOMPARE(seen.size(), requests.size());
    for (qsizetype i = 0; i < seen.size(); ++i) QVERIFY2(seen[i].startsWith(requests[i]), seen[i].left(40).constData());
  }

  void statuses_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("404") << "/missing"
                         << "The page returned HTTP 404.";
    QTest::newRow("500") << "/broken"
                         << "The page returned HTTP 500.";
    QTest::newRow("204 passes, then has no text") << "/empty"
                                                  << "Couldn't find readable text on that page.";
    QTest::newRow("under 80 characters") << "/short"
                                         << "Couldn't find readable text on that page.";
    QTest::newRow("unknown path") << "/nowhere"
                                  << "The page returned HTTP 404.";
  }
  void statuses() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const Outcome outcome = fetchAway(server.url(path.toLatin1()));
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.text, expected);
  }

  void bodies_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("first");
    QTest::newRow("not UTF-8: Latin-1") << "/latin1" << u"Café crème and naïve is how"_qs;
    QTest::newRow("UTF-8 whatever the header says") << "/utf8" << u"Café crème is how"_qs;
  }
  void bodies() {
    QFETCH(QString, path);
    QFETCH(QString, first);
    const Outcome outcome = fetchAway(server.url(path.toLatin1()));
    QVERIFY2(!outcome.failed, qPrintable(outcome.text));
    QVERIFY2(outcome.text.startsWith(u"Brewing\n\n" + first), qPrintable(outcome.text));
  }

  void requestCarriesOnlyOurUserAgent() {
    QVERIFY(!fetchAway(server.url("/page")).failed);
    const QByteArray request = server.lastRequest();
    QVERIFY(request.startsWith("GET /page HTTP/1.1\r\n"));
    QCOMPARE(HttpServer::header(request, "User-Agent"), userAgent);
    for (const char* name : {"Cookie", "Authorization", "Referer", "Cache-Control", "If-Modified-Since"})
      QVERIFY2(!HttpServer::hasHeader(request, name), name);
  }

  void cookiesDoNotOutliveTheirRequest() {
    QVERIFY(!fetchAway(server.url("/cookie")).failed);
    QVERIFY(!fetchAway(server.url("/cookie")).failed);
    const QByteArray second = server.lastRequest();
    QVERIFY(second.startsWith("GET /cookie "));
    QVERIFY2(!HttpServer::hasHeader(second, "Cookie"), second.constData());
  }

  void redirectsAreFollowed() {
    const qsizetype before = server.received.size();
    const Outcome outcome = fetchAway(server.url("/old"));
    QCOMPARE(outcome.text, pageText);
    const QList<QByteArray> requests = server.requestsSince(before);
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests[0].startsWith("GET /old "));
    QVERIFY(requests[1].startsWith("GET /page "));
    QCOMPARE(HttpServer::header(requests[1], "User-Agent"), userAgent);
  }

  void transportFailureNamesTheHost() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const Outcome outcome = fetchAway(QStringLiteral("http://127.0.0.1:%1/page").arg(port));
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.text,
             QStringLiteral("Brevio could not reach 127.0.0.1:%1. Check the address and your connection.").arg(port));
  }

  // The action: progress first, then the page becomes the source under the
  // address exactly as typed, and the summary starts.
  void fetchActionSetsTheSource() {
    TestApp app;
    AppState& state = app.state;
    app.models.setState(ModelManager::State::ready());
    state.setGenerate([](auto&&...) { return QStringLiteral("The summary."); });
    const QString typed = u"  "_qs + server.url("/page") + u" "_qs;
    state.setUrlString(typed);
    state.setErrorMessage(QStringLiteral("an old error"));
    state.fetchURL();
    QVERIFY(state.isWorking());
    QCOMPARE(state.status(), QStringLiteral("Fetching page…"));
    QVERIFY(!state.hasError());
    state.setUrlString(QStringLiteral("typed later"));  // read once, at the start
    QTRY_COMPARE(state.sourceLabel(), typed);
    QCOMPARE(state.sourceText(), Brevio::normalize(pageText));
    QTRY_COMPARE(state.output(), QStringLiteral("The summary."));
    QTRY_VERIFY(!state.isWorking());
    QVERIFY(!state.hasError());
  }

  // An address typed without a scheme: the window says which one was used, whether the
  // page came or not, and stops saying it once the address is edited.
  void fetchActionSaysTheSchemeItPutInFront_data() {
    QTest::addColumn<QString>("typed");  // %1 is the server's port, %2 a closed one
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("fails");
    const QString http = QStringLiteral("No scheme was typed: Brevio used http://.");
    QTest::newRow("loopback, read") << "127.0.0.1:%1/page" << http << false;
    QTest::newRow("localhost, failed") << "localhost:%1/missing" << http << true;
    QTest::newRow("nobody listening") << "127.0.0.1:%2/page" << http << true;
    QTest::newRow("scheme typed") << "http://127.0.0.1:%1/page"
                                  << "" << false;
    QTest::newRow("not an address") << "not an address"
                                    << "" << true;
  }
  void fetchActionSaysTheSchemeItPutInFront() {
    QFETCH(QString, typed);
    QFETCH(QString, note);
    QFETCH(bool, fails);
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    TestApp app;
    AppState& state = app.state;
    app.models.setState(ModelManager::State::ready());
    state.setGenerate([](auto&&...) { return QStringLiteral("The summary."); });
    state.setUrlString(QString(typed)
                           .replace(u"%1"_qs, QString::number(QUrl(server.url("/")).port()))
                           .replace(u"%2"_qs, QString::number(closedPort)));
    state.fetchURL();
    QTRY_VERIFY_WITH_TIMEOUT(!state.isWorking(), 15000);
    QCOMPARE(state.hasError(), fails);
    QCOMPARE(state.schemeNote(), note);
    if (!fails) QCOMPARE(state.sourceLabel(), state.urlString());  // the label stays as typed
    state.setUrlString(state.urlString() + u"x"_qs);
    QCOMPARE(state.schemeNote(), QString());
  }

  void fetchActionFailureKeepsWhatWasShown_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("status") << server.url("/missing") << "The page returned HTTP 404.";
    QTest::newRow("address") << "ftp://example.org/"
                             << "Enter a valid web address.";
    QTest::newRow("no text") << server.url("/short") << "Couldn't find readable text on that page.";
  }
  void fetchActionFailureKeepsWhatWasShown() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestApp app;
    AppState& state = app.state;
    state.setSourceText(QStringLiteral("Earlier text"));
    state.setSourceLabel(QStringLiteral("Earlier label"));
    state.setOutput(QStringLiteral("Earlier summary"));
    state.setUrlString(typed);
    state.fetchURL();
    QTRY_COMPARE(state.errorMessage(), message);
    QVERIFY(!state.isWorking());
    QCOMPARE(state.status(), QString());
    QCOMPARE(state.sourceText(), QStringLiteral("Earlier text"));
    QCOMPARE(state.sourceLabel(), QStringLiteral("Earlier label"));
    QCOMPARE(state.output(), QStringLiteral("Earlier summary"));
  }

  void cli_data() {
    QTest::addColumn<QStringList>("arguments");  // %1 in an argument is the server's host and port
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("read") << QStringList{"read", "http://%1/page"} << 0 << Brevio::normalize(pageText) + u'\n'
                          << QString();
    QTest::newRow("read 404") << QStringList{"read", "http://%1/missing"} << 1 << QString()
                              << "The page returned HTTP 404.\n";
    // Only http and https make a web address; anything else is a path.
    QTest::newRow("read other scheme is a path")
        << QStringList{"read", "ftp://%1/page"} << 1 << QString() << "No such file: ftp://%1/page.\n";
    QTest::newRow("read HTTP in capitals")
        << QStringList{"read", "HTTP://%1/page"} << 1 << QString() << "Enter a valid web address.\n";
  }
  void cli() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    for (QString& a : arguments) a.replace(u"%1"_qs, server.hostAndPort());
    err.replace(u"%1"_qs, server.hostAndPort());
    QProcess process;
    process.start(BuildTree::bin(QStringLiteral("brevio-cli")), arguments);
    // The server answers on this thread, so wait by running its events.
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 20'000);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), out);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err);
  }

  void cliSummarizesAPage() {
    QFile answer(BuildTree::testModel(QStringLiteral("answer.txt")));
    QVERIFY(answer.open(QIODevice::ReadOnly));
    QProcess process;
    // The child inherits two processors: the tiny model gains nothing from more.
    QVERIFY(limitProcessors(2));
    process.start(BuildTree::bin(QStringLiteral("brevio-cli")),
                  {QStringLiteral("summarize"), QStringLiteral("--model"),
                   BuildTree::testModel(QStringLiteral("answer.gguf")), server.url("/page")});
    // Generous: an instrumented build (ThreadSanitizer) runs the model far slower.
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 300'000);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
             QString::fromUtf8(answer.readAll()).trimmed());
    QVERIFY(server.lastRequest().startsWith("GET /page "));
  }
};

QTEST_GUILESS_MAIN(TestWebFetch)
#include "test_webfetch.moc"
