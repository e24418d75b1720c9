// The clipboard access layer against real X11 clipboard owners.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "BuildTree.h"
#include "ClipSupport.h"
#include "platform/Clipboard.h"
#include "platform/x11/X11Grab.h"

using ClipSupport::readAs;

class TestClipboard : public QObject {
  Q_OBJECT

  ClipSupport::Processes processes;
  QTemporaryDir dir;

  static QByteArray png() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 90));
    image.setPixel(2, 3, qRgb(1, 2, 3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  QString file(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  }

  // Starts an owner process and waits until its ownership has reached us.
  bool ownedBy(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    const quint64 before = Clipboard::revision();
    if (!processes.start(program, args, input)) return false;
    for (int i = 0; i < 500 && !X11Grab::selectionOwnedByOtherClient("CLIPBOARD"); ++i) QTest::qWait(10);
    for (int i = 0; i < 500 && Clipboard::revision() == before; ++i) QTest::qWait(10);
    QTest::qWait(50);  // every notice of the change has reached us
    return Clipboard::revision() != before && X11Grab::selectionOwnedByOtherClient("CLIPBOARD");
  }

 private Q_SLOTS:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Clipboard::watch();
  }
  void cleanup() {
    processes.stopAll();
    QTest::qWait(100);  // the owners' exits reach us before the next test
  }

  void plainTextReadBack_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("plain words");
    QTest::newRow("unicode") << QStringLiteral("Grüße — 日本語 😀");
    QTest::newRow("line breaks and edges") << QStringLiteral("\n  first line\n\tsecond  \n");
  }
  void plainTextReadBack() {
    QFETCH(QString, text);
    Clipboard::writeText(text);
    QCOMPARE(Clipboard::readText(), std::optional<QString>(text));
    // Another application pastes exactly that text.
    QCOMPARE(readAs(QStringLiteral("UTF8_STRING")), std::optional<QByteArray>(text.toUtf8()));
    const auto items = Clipboard::readItems();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].mime, QStringLiteral("text/plain"));
  }

  void textFromAnotherApplication() {
    QVERIFY(ownedBy(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")},
        QStringLiteral("from xclip — ✓").toUtf8()));
    QCOMPARE(Clipboard::readText(), std::optional<QString>(QStringLiteral("from xclip — ✓")));
  }

  void imageOnlyHasNoText() {
    const QByteArray image = png();
    QVERIFY(ownedBy(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
         QStringLiteral("image/png"), QStringLiteral("-i"), file(QStringLiteral("only.png"), image)}));
    QCOMPARE(Clipboard::readText(), std::nullopt);
    const auto items = Clipboard::readItems();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].mime, QStringLiteral("image/png"));
    QCOMPARE(items[0].bytes, image);
  }

  void itemsWrittenBackEqualTheSnapshot() {
    const QByteArray html = QStringLiteral("<p>Hello <b>wörld</b></p>").toUtf8();
    const QByteArray text = QStringLiteral("Hello wörld").toUtf8();
    const QByteArray image = png();
    QVERIFY(ownedBy(BuildTree::bin(QStringLiteral(BREVIO_CLIP_HELPER)),
                    {QStringLiteral("serve"), QStringLiteral("text/plain"), file(QStringLiteral("t.txt"), text),
                     QStringLiteral("text/html"), file(QStringLiteral("h.html"), html), QStringLiteral("image/png"),
                     file(QStringLiteral("i.png"), image)}));

    const Clipboard::Snapshot snapshot = Clipboard::readItems();
    QStringList formats;
    for (const auto& format : snapshot) {
      formats << format.mime;
      QVERIFY2(!format.bytes.isEmpty(), qPrintable(format.mime));
    }
    for (const char* meta : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
      QVERIFY2(!formats.contains(QLatin1String(meta)), qPrintable(formats.join(u' ')));
    const auto bytesOf = [&snapshot](const QString& mime) {
      for (const auto& format : snapshot)
        if (format.mime == mime) return format.bytes;
      return QByteArray();
    };
    QCOMPARE(bytesOf(QStringLiteral("text/plain")), text);
    QCOMPARE(bytesOf(QStringLiteral("text/html")), html);
    QCOMPARE(bytesOf(QStringLiteral("image/png")), image);

    Clipboard::writeText(QStringLiteral("something else"));
    processes.stopAll();
    Clipboard::writeItems(snapshot);

    QCOMPARE(Clipboard::readItems(), snapshot);
    // Other applications get every format back, byte for byte.
    for (const auto& format : snapshot) QCOMPARE(readAs(format.mime), std::optional<QByteArray>(format.bytes));
    QCOMPARE(readAs(QStringLiteral("UTF8_STRING")), std::optional<QByteArray>(text));
  }

  void emptySnapshotLeavesTheClipboardCleared() {
    Clipboard::writeText(QStringLiteral("to be cleared"));
    Clipboard::writeItems({});
    QVERIFY(Clipboard::readItems().isEmpty());
    QCOMPARE(Clipboard::readText(), std::nullopt);
    // Nobody owns it, so other applications find nothing to paste.
    QCOMPARE(readAs(QStringLiteral("TARGETS")), std::nullopt);
  }

  void clearEmptiesAnotherApplicationsClipboard() {
    QVERIFY(ownedBy(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")},
        "held by xclip"));
    Clipboard::clear();
    QCOMPARE(Clipboard::readText(), std::nullopt);
    QCOMPARE(readAs(QStringLiteral("UTF8_STRING")), std::nullopt);
  }

  void revisionFollowsEveryWriter() {
    const quint64 start = Clipboard::revision();
    QTest::qWait(200);
    QCOMPARE(Clipboard::revision(), start);  // nobody wrote

    QVERIFY(ownedBy(QStringLiteral("xsel"), {QStringLiteral("--nodetach"), QStringLiteral("-i"), QStringLiteral("-b")},
                    "from xsel"));
    const quint64 afterXsel = Clipboard::revision();
    QVERIFY(afterXsel != start);

    // The same owner writing again still counts.
    processes.stopAll();
    QTRY_VERIFY(!X11Grab::selectionOwnedByOtherClient("CLIPBOARD"));
    QTest::qWait(100);
    QVERIFY(ownedBy(QStringLiteral("xsel"), {QStringLiteral("--nodetach"), QStringLiteral("-i"), QStringLiteral("-b")},
                    "again"));
    QVERIFY(Clipboard::revision() != afterXsel);

    const quint64 beforeOurs = Clipboard::revision();
    Clipboard::writeText(QStringLiteral("ours"));
    QVERIFY(Clipboard::revision() != beforeOurs);
  }
};

QTEST_MAIN(TestClipboard)
#include "test_clipboard.moc"
