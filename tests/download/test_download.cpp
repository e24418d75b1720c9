#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TestServer.h"
#include "model/ModelManager.h"
#include "model/PartFile.h"

using State = ModelManager::State;
using Kind = ModelManager::Kind;

namespace {

constexpr qint64 limit = ModelManager::minimumModelBytes;

QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
QString dataFolder() { return dataHome() + QStringLiteral("/Brevio"); }
QString modelPath() { return dataFolder() + u'/' + ModelManager::modelFileName(); }

void resetDataFolder() {
  QFileInfo info(dataFolder());
  if (info.isDir())
    QVERIFY(QDir(dataFolder()).removeRecursively());
  else if (info.exists() || info.isSymLink())
    QVERIFY(QFile::remove(dataFolder()));
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A downloaded file holds the served body: its size and bytes at a few places.
void checkBody(const QString& path, qint64 size) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.size(), size);
  for (const qint64 at : {qint64(0), qint64(1), size / 3, size / 2 + 7, size - 1}) {
    QVERIFY(file.seek(at));
    char byte = 0;
    QVERIFY(file.getChar(&byte));
    QCOMPARE(byte, TestServer::bodyByte(at));
  }
}

QString platformError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Every state the manager takes, in order.
struct Recorder {
  explicit Recorder(ModelManager& manager) : manager(manager) {
    QObject::connect(&manager, &ModelManager::stateChanged, [this] { states.append(this->manager.state()); });
  }
  bool ended() const { return manager.kind() != Kind::downloading; }
  ModelManager& manager;
  QList<State> states;
};

enum class Setup { none, olderFile, destinationIsFolder, dataFolderIsFile };
enum class Progress { any, risesToOne, staysZero };
// Expected messages that are not the system's own: the platform's words.
const QString transportFailure = QStringLiteral("<transport failure>");
// A close right after the headers: Qt reports it as a transport failure, or,
// when the close and the headers arrive together, as a finished reply whose
// body is too short. Either way the download fails and nothing lands.
const QString earlyClose = QStringLiteral("<transport failure or short body>");
const QString moveFailure = QStringLiteral("<move failure>");

}  // namespace

class TestDownload : public QObject {
  Q_OBJECT

 private:
  TestServer server;

 private Q_SLOTS:
  void init() { resetDataFolder(); }
  void cleanupTestCase() { resetDataFolder(); }

  void serverBehaviours_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Progress>("progress");
    QTest::addColumn<qint64>("modelSize");  // what is at the model location afterwards; -1: nothing

    const QString over = QString::number(limit + 1);
    const QString exact = QString::number(limit);
    auto row = [](const char* name, const QString& path, Setup setup, int timeoutMs, Kind kind, const QString& message,
                  Progress progress, qint64 modelSize) {
      QTest::newRow(name) << path << setup << timeoutMs << kind << message << progress << modelSize;
    };
    const QString none;
    row("404", "/status/404", Setup::none, 0, Kind::failed, "Download failed (HTTP 404).", Progress::any, -1);
    row("500", "/status/500", Setup::none, 0, Kind::failed, "Download failed (HTTP 500).", Progress::any, -1);
    row("201 with a body", "/status/201", Setup::none, 0, Kind::failed, "Download failed (HTTP 201).", Progress::any,
        -1);
    row("exactly the threshold", "/body/" + exact, Setup::none, 0, Kind::failed,
        "Download failed: the server sent an incomplete model file (100 MB). Try again later.", Progress::risesToOne,
        -1);
    row("one byte over", "/body/" + over, Setup::none, 0, Kind::ready, none, Progress::risesToOne, limit + 1);
    row("large body that is no model", "/notmodel/" + over, Setup::none, 0, Kind::failed,
        "Download failed: the file is not a language model.", Progress::risesToOne, -1);
    row("no content length", "/nolength/" + over, Setup::none, 0, Kind::ready, none, Progress::staysZero, limit + 1);
    row("small model without length", "/nolength/5000", Setup::none, 0, Kind::failed,
        "Download failed: the server sent an incomplete model file (5 kB). Try again later.", Progress::staysZero, -1);
    row("small body that is no model", "/notmodel/5000", Setup::none, 0, Kind::failed, "Download failed (HTTP 200).",
        Progress::risesToOne, -1);
    row("reset after half the body", "/reset/" + over, Setup::none, 0, Kind::failed, transportFailure, Progress::any,
        -1);
    row("redirect to the body", "/redirect/" + over, Setup::none, 0, Kind::ready, none, Progress::risesToOne,
        limit + 1);
    row("older file replaced", "/body/" + over, Setup::olderFile, 0, Kind::ready, none, Progress::risesToOne,
        limit + 1);
    row("older file kept on 404", "/status/404", Setup::olderFile, 0, Kind::failed, "Download failed (HTTP 404).",
        Progress::any, 5);
    row("destination is a folder", "/body/" + over, Setup::destinationIsFolder, 0, Kind::failed, moveFailure,
        Progress::risesToOne, -1);
    row("data folder is a file", "/body/" + over, Setup::dataFolderIsFile, 0, Kind::failed, platformError(ENOTDIR),
        Progress::any, -1);
    row("garbage", "/garbage", Setup::none, 0, Kind::failed, transportFailure, Progress::any, -1);
    row("closed without an answer", "/close", Setup::none, 0, Kind::failed, transportFailure, Progress::any, -1);
    row("closed after the headers", "/short/" + over, Setup::none, 0, Kind::failed, earlyClose, Progress::any, -1);
    const QString late =
        server.url(QString()).authority() + u" did not answer in time. Check the address, or try again later.";
    row("stall before answering", "/stall", Setup::none, 700, Kind::failed, late, Progress::any, -1);
    row("stall in the body", "/stallbody/" + over, Setup::none, 700, Kind::failed, late, Progress::any, -1);
  }

  // One download per server behaviour: the state it ends in, the progress on the
  // way, and what is left on disk.
  void serverBehaviours() {
    QFETCH(QString, path);
    QFETCH(Setup, setup);
    QFETCH(int, timeoutMs);
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    QFETCH(Progress, progress);
    QFETCH(qint64, modelSize);

    QDir().mkpath(dataHome());
    if (setup == Setup::dataFolderIsFile) writeFile(dataFolder(), "not a folder");
    QDir().mkpath(dataFolder());
    if (setup == Setup::olderFile) writeFile(modelPath(), "older");
    if (setup == Setup::destinationIsFolder) {
      QVERIFY(QDir().mkpath(modelPath()));
      writeFile(modelPath() + QStringLiteral("/keep"), "mine");
    }
    const QStringList before = entries(dataFolder());

    ModelManager manager(server.url(path));
    if (timeoutMs > 0) manager.setTransferTimeout(std::chrono::milliseconds(timeoutMs));
    Recorder recorder(manager);
    manager.start();
    QCOMPARE(manager.state(), State::downloading(0.0));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 30000);

    QCOMPARE(manager.kind(), kind);
    if (message == earlyClose) {
      QVERIFY(!manager.message().isEmpty());
      QVERIFY2(!manager.message().startsWith(u"Download failed") ||
                   manager.message().startsWith(u"Download failed: the connection ended after 0 kB of 100 MB."),
               qPrintable(manager.message()));
    } else if (message == transportFailure) {
      QVERIFY(!manager.message().isEmpty());
      QVERIFY2(!manager.message().startsWith(u"Download failed"), qPrintable(manager.message()));
    } else if (message == moveFailure) {
      // The unnamed file is linked into place (EEXIST), a named one renamed (EISDIR).
      QVERIFY2(manager.message() == platformError(EEXIST) || manager.message() == platformError(EISDIR),
               qPrintable(manager.message()));
    } else {
      QCOMPARE(manager.message(), message);
    }

    // States: downloading(0.0) first, fractions never falling, one final state.
    const QList<State>& states = recorder.states;
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.first(), State::downloading(0.0));
    QCOMPARE(states.last(), manager.state());
    double last = 0.0;
    for (qsizetype i = 0; i + 1 < states.size(); ++i) {
      QCOMPARE(states[i].kind, Kind::downloading);
      QVERIFY2(states[i].fraction >= last, qPrintable(QString::number(i)));
      QVERIFY(states[i].fraction <= 1.0);
      last = states[i].fraction;
    }
    if (progress == Progress::risesToOne) QCOMPARE(last, 1.0);
    if (progress == Progress::staysZero) QCOMPARE(last, 0.0);

    // On disk: the model location holds the new body, the older file, or nothing
    // the download made; no temporary file is left beside it.
    if (setup == Setup::dataFolderIsFile) {
      QFile folder(dataFolder());
      QVERIFY(folder.open(QIODevice::ReadOnly));
      QCOMPARE(folder.readAll(), QByteArray("not a folder"));
      return;
    }
    if (modelSize > limit)
      checkBody(modelPath(), modelSize);
    else if (setup == Setup::olderFile)
      QCOMPARE(QFileInfo(modelPath()).size(), modelSize);
    if (setup == Setup::destinationIsFolder)
      QCOMPARE(entries(modelPath()), QStringList{QStringLiteral("keep")});
    else if (modelSize < 0)
      QVERIFY(!QFileInfo::exists(modelPath()));
    QStringList expected = before;
    if (kind == Kind::ready && !expected.contains(ModelManager::modelFileName()))
      expected.append(ModelManager::modelFileName());
    QCOMPARE(entries(dataFolder()), expected);
  }

  // Retry: start() after failed goes straight to downloading(0.0) and can succeed.
  void startAfterFailure() {
    QDir().mkpath(dataHome());
    writeFile(dataFolder(), "in the way");
    ModelManager manager(server.url(QStringLiteral("/body/%1").arg(limit + 1)));
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.kind(), Kind::failed, 30000);

    QFile::remove(dataFolder());
    QSignalSpy changes(&manager, &ModelManager::stateChanged);
    manager.start();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(manager.state(), State::downloading(0.0));
    QTRY_COMPARE_WITH_TIMEOUT(manager.kind(), Kind::ready, 30000);
    checkBody(modelPath(), limit + 1);
  }

  // A second start() while a download runs, and the first body then flowing
  // again: the first download's late reports never show, so progress starts again
  // from 0 and only rises, and the state ends ready once, for good.
  void startWhileDownloading() {
    const int before = server.requests();
    ModelManager manager(server.url(QStringLiteral("/pausefirst/%1").arg(limit + 1)));
    manager.start();
    QTRY_VERIFY_WITH_TIMEOUT(manager.fraction() > 0.49, 30000);

    Recorder recorder(manager);
    manager.start();
    server.releasePaused();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 30000);
    QCOMPARE(manager.state(), State::ready());
    QTest::qWait(300);
    QCOMPARE(recorder.states.last(), State::ready());
    QCOMPARE(recorder.states.count(State::ready()), 1);
    QCOMPARE(recorder.states.first(), State::downloading(0.0));
    for (qsizetype i = 1; i + 1 < recorder.states.size(); ++i)
      QVERIFY(recorder.states[i].fraction >= recorder.states[i - 1].fraction);
    QCOMPARE(server.requests(), before + 2);
    checkBody(modelPath(), limit + 1);
    QCOMPARE(entries(dataFolder()), QStringList{ModelManager::modelFileName()});
  }

  // A manager that goes away mid-download stops its thread and leaves nothing behind.
  void destroyedWhileDownloading() {
    {
      ModelManager manager(server.url(QStringLiteral("/stallbody/%1").arg(limit + 1)));
      manager.start();
      QTRY_VERIFY_WITH_TIMEOUT(manager.fraction() > 0.49, 30000);
    }
    QCOMPARE(entries(dataFolder()), QStringList{});
  }

  // The disk refusing the body (here: a file size limit) fails the download
  // with the platform's words and leaves nothing behind.
  void writeFailure() {
    QDir().mkpath(dataFolder());
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 10'000'000;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ModelManager manager(server.url(QStringLiteral("/body/%1").arg(limit + 1)));
    manager.start();
    QTRY_VERIFY_WITH_TIMEOUT(manager.kind() != Kind::downloading, 30000);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(manager.state(), State::failed(platformError(EFBIG)));
    QCOMPARE(entries(dataFolder()), QStringList{});
  }

  // TLS is verified: a server whose certificate nobody vouches for gets no download.
  void untrustedCertificate() {
    QTemporaryDir keys;
    const QString certificate = keys.filePath(QStringLiteral("cert.pem")),
                  key = keys.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);

    TestServer secure(certificate, key);
    ModelManager manager(secure.url(QStringLiteral("/body/%1").arg(limit + 1)));
    manager.start();
    QTRY_VERIFY_WITH_TIMEOUT(manager.kind() != Kind::downloading, 30000);
    QCOMPARE(manager.kind(), Kind::failed);
    QVERIFY2(manager.message().contains(u"certificate"), qPrintable(manager.message()));
    QVERIFY(!QFileInfo::exists(modelPath()));
    QCOMPARE(entries(dataFolder()), QStringList{});
  }

  void resume_data() {
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<bool>("stall");       // the first response goes silent (then Cancel) instead of dropping
    QTest::addColumn<bool>("restart");     // the second start is made by a new manager (a later run)
    QTest::addColumn<bool>("continues");   // the second response goes on from the kept bytes
    QTest::newRow("dropped, Retry") << "ranges" << false << false << true;
    QTest::newRow("cancelled, started again") << "ranges" << true << false << true;
    QTest::newRow("dropped, next run") << "ranges" << false << true << true;
    QTest::newRow("server without ranges starts over") << "noranges" << false << false << false;
  }

  // A download that stops part way keeps its bytes and goes on from there with a
  // range request checked by the ETag; a server that answers it with the whole body
  // starts the file again. Either way the file in place is the whole body.
  void resume() {
    QFETCH(QString, behaviour);
    QFETCH(bool, stall);
    QFETCH(bool, restart);
    QFETCH(bool, continues);
    const qint64 size = limit + 1'000'001;
    const QUrl url = server.url(QStringLiteral("/%1/%2/m1").arg(behaviour).arg(size));
    const qsizetype before = server.ranges().size();

    auto manager = std::make_unique<ModelManager>(url);
    server.interruptNext(1, stall);
    manager->start();
    qint64 kept = 0;
    if (stall) {
      QTRY_VERIFY_WITH_TIMEOUT(manager->state().received >= size / 2, 30000);
      manager->cancel();
      QCOMPARE(manager->kind(), Kind::idle);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(manager->kind() == Kind::failed, 30000);
    }
    kept = manager->state().received;
    // A reset loses what was still in flight: at most the half that was sent is kept.
    QVERIFY2(kept > 0 && kept <= size / 2, qPrintable(QString::number(kept)));
    QCOMPARE(manager->state().total, size);
    QVERIFY(manager->canResume());
    QCOMPARE(QFileInfo(ModelManager::partPath()).size(), kept);
    QVERIFY(!QFileInfo::exists(modelPath()));

    if (restart) {
      manager = std::make_unique<ModelManager>(url);
      QCOMPARE(manager->kind(), Kind::idle);
      QCOMPARE(manager->state().received, kept);
      QVERIFY(manager->canResume());
    }
    Recorder recorder(*manager);
    manager->start();
    // The bar starts where the kept bytes end.
    QCOMPARE(manager->state().received, kept);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 30000);
    QCOMPARE(manager->state(), State::ready());
    checkBody(modelPath(), size);
    QCOMPARE(entries(dataFolder()), QStringList{ModelManager::modelFileName()});

    const QList<QByteArray> asked = server.ranges().mid(before);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0], QByteArray());
    QCOMPARE(asked[1], "bytes=" + QByteArray::number(kept) + "- \"m1\"");
    // Progress never falls below the kept bytes where the server went on, and starts
    // again from nothing where it did not.
    qint64 lowest = size;
    for (const State& state : recorder.states)
      if (state.kind == Kind::downloading) lowest = std::min(lowest, state.received);
    QCOMPARE(lowest, continues ? kept : 0);
  }

  // A kept part from another address, or one the server says no longer fits (416),
  // is not glued onto: the download starts from the first byte.
  void keptPartNotGoneOn() {
    const qint64 size = limit + 1'000'001;
    {
      ModelManager manager(server.url(QStringLiteral("/ranges/%1/m1").arg(size)));
      server.interruptNext(1);
      manager.start();
      QTRY_VERIFY_WITH_TIMEOUT(manager.kind() == Kind::failed, 30000);
      QVERIFY(manager.canResume());
    }
    const qsizetype before = server.ranges().size();
    ModelManager other(server.url(QStringLiteral("/ranges/%1/m2").arg(size)));
    QVERIFY(!other.canResume());
    other.start();
    QTRY_VERIFY_WITH_TIMEOUT(other.kind() != Kind::downloading, 30000);
    QCOMPARE(other.state(), State::ready());
    checkBody(modelPath(), size);
    QCOMPARE(server.ranges().mid(before), QList<QByteArray>{QByteArray()});

    QVERIFY(QFile::remove(modelPath()));
    const QUrl refusing = server.url(QStringLiteral("/status/416"));
    writeFile(ModelManager::partPath(), QByteArray(500, 'x'));
    writeFile(ModelManager::partInfoPath(),
              "{\"url\":\"" + refusing.toString().toUtf8() + "\",\"validator\":\"\\\"m1\\\"\",\"total\":1000}");
    ModelManager refused(refusing);
    QCOMPARE(refused.state().received, 500);
    refused.start();
    QTRY_VERIFY_WITH_TIMEOUT(refused.kind() != Kind::downloading, 30000);
    QCOMPARE(refused.state(), State::failed(u"Download failed (HTTP 416)."_qs));
    QVERIFY(!refused.canResume());
    QCOMPARE(entries(dataFolder()), QStringList{});
  }

  void useFile_data() {
    QTest::addColumn<QString>("folder");  // where the chosen file lies
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");  // empty: taken
    const QString here = QDir::tempPath(), shm = QStringLiteral("/dev/shm");
    const QByteArray gguf("GGUF\x03\x00\x00\x00", 8);
    const QString notModel = QStringLiteral("Could not use chosen.gguf: chosen.gguf is not a language model (a GGUF file).");
    QTest::newRow("linked from this disk") << here << gguf << limit + 1 << QString();
    QTest::newRow("copied from another file system") << shm << gguf << limit + 1 << QString();
    QTest::newRow("not a GGUF file") << here << QByteArray("<html>not a model") << limit + 1 << notModel;
    QTest::newRow("too small") << here << gguf << limit << notModel;
    QTest::newRow("missing") << here << QByteArray() << qint64(-1)
                             << QStringLiteral("Could not use chosen.gguf: ") + platformError(ENOENT);
  }

  // A model file already on this computer: checked as a download is, then in
  // place (one file with two names where it can be, else a copy); a refused file
  // leaves nothing behind and the original untouched.
  void useFile() {
    QFETCH(QString, folder);
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    QTemporaryDir dir(folder + QStringLiteral("/brevio-test-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("chosen.gguf"));
    if (size >= 0) {
      QFile file(chosen);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(head), head.size());
      QVERIFY(file.resize(size));  // sparse: quick to make and to copy
    }
    QDir().mkpath(dataFolder());
    struct stat source {}, folderInfo {};
    const bool otherDisk = ::stat(QFile::encodeName(dir.path()).constData(), &source) == 0 &&
                           ::stat(QFile::encodeName(dataFolder()).constData(), &folderInfo) == 0 &&
                           source.st_dev != folderInfo.st_dev;
    QCOMPARE(otherDisk, folder != QDir::tempPath());

    ModelManager manager(server.url(QStringLiteral("/status/500")));
    manager.useFile(QUrl::fromLocalFile(chosen));
    QCOMPARE(manager.kind(), Kind::downloading);
    QTRY_VERIFY_WITH_TIMEOUT(manager.kind() != Kind::downloading, 30000);
    if (!message.isEmpty()) {
      QCOMPARE(manager.state(), State::failed(message));
      QCOMPARE(entries(dataFolder()), QStringList{});
      if (size >= 0) QCOMPARE(QFileInfo(chosen).size(), size);
      return;
    }
    QCOMPARE(manager.state(), State::ready());
    QCOMPARE(entries(dataFolder()), QStringList{ModelManager::modelFileName()});
    QFile model(modelPath());
    QVERIFY(model.open(QIODevice::ReadOnly));
    QCOMPARE(model.size(), size);
    QCOMPARE(model.read(8), head);
    struct stat original {}, placed {};
    QCOMPARE(::stat(QFile::encodeName(chosen).constData(), &original), 0);
    QCOMPARE(::stat(QFile::encodeName(modelPath()).constData(), &placed), 0);
    QCOMPARE(original.st_ino == placed.st_ino, !otherDisk);
  }

  void partFile_data() {
    QTest::addColumn<PartFile::Kind>("kind");
    QTest::newRow("unnamed") << PartFile::Kind::unnamed;
    QTest::newRow("named") << PartFile::Kind::named;
  }

  // Both kinds of temporary file: moved into place over an older file, or gone
  // without a trace when not moved or when the move fails.
  void partFile() {
    QFETCH(PartFile::Kind, kind);
    const QString folder = dataFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/target");
    writeFile(target, "older");
    {
      PartFile part;
      QVERIFY(part.open(folder, kind));
      QCOMPARE(part.isUnnamed(), kind == PartFile::Kind::unnamed);
      QVERIFY(part.write("new ", 4));
      QVERIFY(part.write("bytes", 5));
      QCOMPARE(part.size(), 9);
      QVERIFY2(part.moveTo(target), qPrintable(part.error()));
    }
    QFile moved(target);
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("new bytes"));
    QCOMPARE(entries(folder), QStringList{QStringLiteral("target")});

    {
      PartFile part;
      QVERIFY(part.open(folder, kind));
      QVERIFY(part.write("dropped", 7));
    }
    QCOMPARE(entries(folder), QStringList{QStringLiteral("target")});

    QVERIFY(QFile::remove(target));
    QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
    {
      PartFile part;
      QVERIFY(part.open(folder, kind));
      QVERIFY(part.write("x", 1));
      QVERIFY(!part.moveTo(target));
      QVERIFY(!part.error().isEmpty());
    }
    QCOMPARE(entries(folder), QStringList{QStringLiteral("target")});
    QCOMPARE(entries(target), QStringList{QStringLiteral("inside")});

    PartFile nowhere;
    QVERIFY(!nowhere.open(folder + QStringLiteral("/target/inside/missing"), kind));
    QCOMPARE(nowhere.error(), platformError(ENOENT));
  }

  // Downloads finishing at the same moment (two launches, the CLI beside the
  // application): every one lands, none says "File exists", one whole file stays.
  void concurrentMoves_data() { partFile_data(); }
  void concurrentMoves() {
    QFETCH(PartFile::Kind, kind);
    const QString folder = dataFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/target");
    for (int round = 0; round < 30; ++round) {
      std::vector<std::unique_ptr<PartFile>> parts;
      for (int i = 0; i < 6; ++i) {
        parts.push_back(std::make_unique<PartFile>());
        QVERIFY(parts.back()->open(folder, kind));
        QVERIFY(parts.back()->write("whole model", 11));
      }
      std::vector<std::thread> movers;
      std::atomic<int> failures{0};
      QString lastError;
      std::mutex errorLock;
      for (auto& part : parts)
        movers.emplace_back([&, p = part.get()] {
          if (!p->moveTo(target)) {
            ++failures;
            std::lock_guard guard(errorLock);
            lastError = p->error();
          }
        });
      for (std::thread& mover : movers) mover.join();
      parts.clear();
      QVERIFY2(failures.load() == 0, qPrintable(lastError));
      QCOMPARE(entries(folder), QStringList{QStringLiteral("target")});
      QFile landed(target);
      QVERIFY(landed.open(QIODevice::ReadOnly));
      QCOMPARE(landed.readAll(), QByteArray("whole model"));
    }
  }
};

QTEST_GUILESS_MAIN(TestDownload)
#include "test_download.moc"
