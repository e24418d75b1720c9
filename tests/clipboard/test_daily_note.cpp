// The daily note and the clipboard actions of AppState.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

#include "BuildTree.h"
#include "TestApp.h"
#include "state/AppState.h"
#include "state/DailyNote.h"
#include "summarize/Brevio.h"

namespace {

const QString prefix = QStringLiteral("Couldn't write the daily note: ");

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
QString notes() { return documents() + QStringLiteral("/Brevio Notes"); }

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

ino_t inode(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// What stands at a path, in a form that shows any change: kind, link target, bytes.
QByteArray describe(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) return "link to " + QFile::encodeName(info.symLinkTarget());
  if (info.isDir())
    return "folder of " + QByteArray::number(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
  if (!info.isFile() && info.exists()) return "special file";
  if (info.exists()) return "file " + contents(path);
  return "nothing";
}

}  // namespace

class TestDailyNote : public QObject {
  Q_OBJECT

  std::unique_ptr<TestApp> app;
  AppState* state = nullptr;

  void useClock(const QDateTime& time) {
    DailyNote::setClock([time] { return time; });
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(QDir::homePath().startsWith(QDir::tempPath()) || qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    QVERIFY(!documents().isEmpty());
  }
  void init() {
    QFileInfo docs(documents());
    if (docs.isDir())
      QDir(documents()).removeRecursively();
    else
      QFile::remove(documents());
    app = std::make_unique<TestApp>();
    state = &app->state;
    useClock(at(2024, 3, 9, 9, 5));
  }
  void cleanup() { DailyNote::setClock({}); }

  void firstEntryCreatesFolderAndFile() {
    state->setSourceLabel(QStringLiteral("Clipboard"));
    state->setMode(Brevio::SummaryMode::tldr);
    state->setOutput(QStringLiteral("- **Bold** point\n- _two_"));
    state->appendToDailyNote();
    QCOMPARE(state->errorMessage(), QString());
    QCOMPARE(state->toast(), QStringLiteral("Added to 2024-03-09.md"));
    QVERIFY(state->toastNamesNote());
    QCOMPARE(state->notePath(), notes() + QStringLiteral("/2024-03-09.md"));
    QCOMPARE(contents(notes() + QStringLiteral("/2024-03-09.md")),
             QStringLiteral("# Summaries — 2024-03-09\n\n## 09:05 — Clipboard (TL;DR)\n\n- **Bold** point\n- _two_\n\n")
                 .toUtf8());
    QCOMPARE(QDir(notes()).entryList(QDir::Files), QStringList{QStringLiteral("2024-03-09.md")});
  }

  void laterEntriesAreAppended() {
    state->setSourceLabel(QStringLiteral("Web"));
    state->setOutput(QStringLiteral("first"));
    state->appendToDailyNote();
    const QString path = notes() + QStringLiteral("/2024-03-09.md");
    const ino_t before = inode(path);
    useClock(at(2024, 3, 9, 17, 42));
    state->setMode(Brevio::SummaryMode::actions);
    state->setOutput(QStringLiteral("second"));
    state->appendToDailyNote();
    QCOMPARE(contents(path), QStringLiteral("# Summaries — 2024-03-09\n\n## 09:05 — Web (3 Bullets)\n\nfirst\n\n"
                                            "## 17:42 — Web (Actions)\n\nsecond\n\n")
                                 .toUtf8());
    QCOMPARE(inode(path), before);  // appended in place, not rewritten
  }

  void anExistingFileKeepsItsBytes() {
    const QString path = notes() + QStringLiteral("/2024-03-09.md");
    const QByteArray edited = "my own notes, no title, no final line feed \xE2\x80\x94";
    write(path, edited);
    state->setOutput(QStringLiteral("added"));
    state->appendToDailyNote();
    QCOMPARE(contents(path), edited + QStringLiteral("## 09:05 — Summary (3 Bullets)\n\nadded\n\n").toUtf8());
  }

  void headingAndOutput_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<Brevio::SummaryMode>("mode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("heading");
    QTest::newRow("empty label") << QString() << Brevio::SummaryMode::bullets << QStringLiteral("x")
                                 << QStringLiteral("## 09:05 — Summary (3 Bullets)");
    QTest::newRow("executive") << QStringLiteral("Document") << Brevio::SummaryMode::executive
                               << QStringLiteral("**Bold**, *it*, `code`  \n- [ ] task\r\n")
                               << QStringLiteral("## 09:05 — Document (Executive)");
    QTest::newRow("unicode label") << QStringLiteral("Selected text — ü") << Brevio::SummaryMode::tldr
                                   << QStringLiteral("😀 ünïcode\n\n\n")
                                   << QStringLiteral("## 09:05 — Selected text — ü (TL;DR)");
    // A label is one line: its breaks become spaces, so no heading can start inside it.
    QTest::newRow("label with line breaks")
        << QStringLiteral("Web\n## 10:00 — Forged (TL;DR)\r\nand\rmore\u2028end") << Brevio::SummaryMode::tldr
        << QStringLiteral("x") << QStringLiteral("## 09:05 — Web ## 10:00 — Forged (TL;DR) and more end (TL;DR)");
    QTest::newRow("empty output") << QStringLiteral("Capture") << Brevio::SummaryMode::actions << QString()
                                  << QStringLiteral("## 09:05 — Capture (Actions)");
  }
  void headingAndOutput() {
    QFETCH(QString, label);
    QFETCH(Brevio::SummaryMode, mode);
    QFETCH(QString, output);
    QFETCH(QString, heading);
    state->setSourceLabel(label);
    state->setMode(mode);
    state->setOutput(output);
    state->appendToDailyNote();
    QCOMPARE(contents(notes() + QStringLiteral("/2024-03-09.md")),
             (QStringLiteral("# Summaries — 2024-03-09\n\n") + heading + QStringLiteral("\n\n") + output +
              QStringLiteral("\n\n"))
                 .toUtf8());
  }

  void midnightStartsTheNextDaysFile() {
    // The clock moves on after its first reading: file name, title and entry
    // must all come from one reading.
    int readings = 0;
    DailyNote::setClock(
        [&readings] { return readings++ == 0 ? at(2024, 12, 31, 23, 59, 59, 999) : at(2025, 1, 1, 0, 0, 0, 400); });
    state->setOutput(QStringLiteral("late"));
    state->appendToDailyNote();
    QCOMPARE(
        contents(notes() + QStringLiteral("/2024-12-31.md")),
        QByteArray("# Summaries \xE2\x80\x94 2024-12-31\n\n## 23:59 \xE2\x80\x94 Summary (3 Bullets)\n\nlate\n\n"));
    state->setOutput(QStringLiteral("early"));
    state->appendToDailyNote();
    QCOMPARE(
        contents(notes() + QStringLiteral("/2025-01-01.md")),
        QByteArray("# Summaries \xE2\x80\x94 2025-01-01\n\n## 00:00 \xE2\x80\x94 Summary (3 Bullets)\n\nearly\n\n"));
    QCOMPARE(contents(notes() + QStringLiteral("/2024-12-31.md")).count("## "), 1);
  }

  // Something that is not a folder stands where a folder must be created.
  void unwritableFolder_data() {
    QTest::addColumn<QString>("blocker");
    QTest::newRow("documents is a file") << QString();
    QTest::newRow("Brevio Notes is a file") << QStringLiteral("/Brevio Notes");
  }
  void unwritableFolder() {
    QFETCH(QString, blocker);
    const QString path = documents() + blocker;
    write(path, "not a folder");
    state->setOutput(QStringLiteral("lost?"));
    state->appendToDailyNote();
    QVERIFY2(state->errorMessage().startsWith(prefix) && state->errorMessage().size() > prefix.size(),
             qPrintable(state->errorMessage()));
    QCOMPARE(state->toast(), QString());
    QCOMPARE(contents(path), QByteArray("not a folder"));
  }

  // The day's file exists but cannot be written: an error, and it stays exactly as it was.
  void existingFileThatCannotBeWritten_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("link loop") << "loop";
    QTest::newRow("device") << "full";
    QTest::newRow("pipe nobody reads") << "fifo";
    QTest::newRow("file at the size limit") << "limit";
  }
  void existingFileThatCannotBeWritten() {
    QFETCH(QString, kind);
    const QString path = notes() + QStringLiteral("/2024-03-09.md");
    QDir().mkpath(notes());
    const QByteArray p = QFile::encodeName(path);
    const QByteArray earlier = "# Summaries — 2024-03-09\n\n## 08:00 — Web (TL;DR)\n\nearlier entry\n\n";
    rlimit saved{};
    if (kind == u"folder") QVERIFY(QDir().mkpath(path));
    if (kind == u"dangling") QCOMPARE(::symlink("nowhere.md", p.constData()), 0);
    if (kind == u"loop") QCOMPARE(::symlink("2024-03-09.md", p.constData()), 0);
    if (kind == u"full") QCOMPARE(::symlink("/dev/full", p.constData()), 0);
    if (kind == u"fifo") QCOMPARE(::mkfifo(p.constData(), 0600), 0);  // opening it to write would block
    if (kind == u"limit") {
      // Root writes any file whatever its mode; a size limit stops even root.
      write(path, earlier);
      ::signal(SIGXFSZ, SIG_IGN);
      ::getrlimit(RLIMIT_FSIZE, &saved);
      rlimit limit = saved;
      limit.rlim_cur = static_cast<rlim_t>(earlier.size());
      QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    const QByteArray before = describe(path);
    state->setOutput(QStringLiteral("new entry"));
    state->appendToDailyNote();
    if (kind == u"limit") ::setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY2(state->errorMessage().startsWith(prefix) && state->errorMessage().size() > prefix.size(),
             qPrintable(state->errorMessage()));
    QCOMPARE(state->toast(), QString());
    QCOMPARE(describe(path), before);
    QVERIFY(!QFileInfo::exists(notes() + QStringLiteral("/nowhere.md")));
    if (kind == u"limit") QCOMPARE(contents(path), earlier);
    // Nothing was left behind beside it (no temporary or replacement file).
    QCOMPARE(QDir(notes()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden),
             QStringList{QStringLiteral("2024-03-09.md")});
  }

  // Writers racing on a new day's file: one makes it and writes the title,
  // every entry arrives whole and once.
  void concurrentWritersOnANewDayKeepEveryEntry() {
    constexpr int writers = 20;
    std::vector<std::unique_ptr<QProcess>> cli;
    for (int i = 0; i < writers; ++i) {
      cli.push_back(std::make_unique<QProcess>());
      cli.back()->start(BuildTree::bin(QStringLiteral("brevio-cli")),
                        {QStringLiteral("note"), QStringLiteral("--label"), QStringLiteral("Writer %1").arg(i)});
    }
    for (auto& process : cli) QVERIFY(process->waitForStarted());
    for (int i = 0; i < writers; ++i) {
      cli[i]->write(QStringLiteral("entry %1 ").arg(i).repeated(200).toUtf8());
      QVERIFY(cli[i]->waitForBytesWritten());
    }
    // Each writer reads to the end of its input, so these closes start them all at once.
    for (auto& process : cli) process->closeWriteChannel();
    for (auto& process : cli) {
      QVERIFY(process->waitForFinished(30000));
      QCOMPARE(process->exitCode(), 0);
    }
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString file = QString::fromUtf8(contents(notes() + u'/' + today + QStringLiteral(".md")));
    const QString title = QStringLiteral("# Summaries — ") + today + QStringLiteral("\n\n");
    QVERIFY2(file.startsWith(title), qPrintable(file.left(200)));
    QCOMPARE(file.count(QStringLiteral("# Summaries")), 1);
    QStringList entries = file.mid(title.size()).split(QStringLiteral("## "), Qt::SkipEmptyParts);
    QCOMPARE(entries.size(), writers);
    QSet<int> seen;
    static const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d — Writer (\\d+) \\(3 Bullets\\)\n\n(.*)\n\n$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (const QString& e : entries) {
      const auto match = shape.match(e);
      QVERIFY2(match.hasMatch(), qPrintable(e.left(200)));
      const int i = match.captured(1).toInt();
      QCOMPARE(match.captured(2), QStringLiteral("entry %1 ").arg(i).repeated(200).trimmed());
      seen.insert(i);
    }
    QCOMPARE(seen.size(), writers);
  }

  // A file system that fills up part-way through an entry: the error is shown
  // and the file keeps its earlier bytes exactly, with no half entry.
  void aFullFileSystemLeavesTheNoteAsItWas() {
    QVERIFY(QDir().mkpath(notes()));
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=64k"), QStringLiteral("tmpfs"), notes()});
    if (!mount.waitForFinished() || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
      QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (it needs root): ") +
                       QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
    struct Unmount {
      QString path;
      ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{notes()};

    const QString path = notes() + QStringLiteral("/2024-03-09.md");
    const QByteArray earlier = "# Summaries — 2024-03-09\n\n## 08:00 — Web (TL;DR)\n\nearlier entry\n\n";
    write(path, earlier);
    // Fill every free block, so only the slack of the note's last block is left:
    // the entry's first bytes fit, the rest does not.
    {
      QFile filler(notes() + QStringLiteral("/filler"));
      QVERIFY(filler.open(QIODevice::WriteOnly));
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
    }
    state->setOutput(QString(20000, u'x'));
    state->appendToDailyNote();
    QCOMPARE(contents(path), earlier);
    QVERIFY2(state->errorMessage().startsWith(prefix + QStringLiteral("No space left on device")),
             qPrintable(state->errorMessage()));
    QCOMPARE(state->toast(), QString());
    // Once there is room again the next entry follows the earlier ones directly.
    QVERIFY(QFile::remove(notes() + QStringLiteral("/filler")));
    state->setOutput(QStringLiteral("fits now"));
    state->appendToDailyNote();
    QCOMPARE(state->toast(), QStringLiteral("Added to 2024-03-09.md"));
    QCOMPARE(contents(path), earlier + QStringLiteral("## 09:05 — Summary (3 Bullets)\n\nfits now\n\n").toUtf8());
  }

  // A second press on the same summary adds nothing and says where it already is; a
  // changed summary, style or label, a new day, or a note removed meanwhile adds again.
  void aSecondPressAddsNothing() {
    const QString path = notes() + QStringLiteral("/2024-03-09.md");
    const QByteArray once =
        QStringLiteral("# Summaries — 2024-03-09\n\n## 09:05 — Web (3 Bullets)\n\nsame\n\n").toUtf8();
    state->setSourceLabel(QStringLiteral("Web"));
    state->setOutput(QStringLiteral("same"));
    state->appendToDailyNote();
    state->appendToDailyNote();
    QCOMPARE(contents(path), once);
    QCOMPARE(state->toast(), QStringLiteral("Already in 2024-03-09.md"));
    QVERIFY(state->toastNamesNote());

    state->setMode(Brevio::SummaryMode::tldr);
    state->appendToDailyNote();
    QCOMPARE(contents(path).count("## "), 2);
    state->setSourceLabel(QStringLiteral("Clipboard"));
    state->appendToDailyNote();
    QCOMPARE(contents(path).count("## "), 3);
    state->setOutput(QStringLiteral("other"));
    state->appendToDailyNote();
    QCOMPARE(contents(path).count("## "), 4);

    useClock(at(2024, 3, 10, 8, 0));
    state->appendToDailyNote();
    QCOMPARE(contents(notes() + QStringLiteral("/2024-03-10.md")).count("## "), 1);
    QVERIFY(QFile::remove(notes() + QStringLiteral("/2024-03-10.md")));
    state->appendToDailyNote();
    QCOMPARE(contents(notes() + QStringLiteral("/2024-03-10.md")).count("## "), 1);
    QCOMPARE(state->toast(), QStringLiteral("Added to 2024-03-10.md"));
  }

  // A summary stopped part way is marked as shortened on Copy, on Replace Clipboard
  // and in the note; one that ran to its end is not.
  void aShortenedSummaryIsMarked() {
    const QString mark = AppState::shortenedMark();
    state->setOutput(QStringLiteral("**Half** a"));
    state->setOutputShortened(true);
    state->copyMarkdown();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("**Half** a\n\n*") + mark + u'*');
    state->replaceClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Half a\n\n") + mark);
    state->appendToDailyNote();
    QVERIFY(contents(notes() + QStringLiteral("/2024-03-09.md"))
                .endsWith((QStringLiteral("**Half** a\n\n*") + mark + QStringLiteral("*\n\n")).toUtf8()));
    // A new summary starts unmarked.
    state->setOutput(QString());
    QVERIFY(!state->outputShortened());
    state->setOutput(QStringLiteral("whole"));
    state->copyMarkdown();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("whole"));
  }

  void replaceClipboardRemovesOnlyDoubleAsterisks() {
    const QString output = QStringLiteral("**Bold** and *it* _u_ __v__\n- [ ] task ***x*** ** \n1. `a**b`****");
    state->setOutput(output);
    state->replaceClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Bold and *it* _u_ __v__\n- [ ] task *x*  \n1. `ab`"));
    QCOMPARE(state->toast(), QStringLiteral("Clipboard replaced"));
    state->copyMarkdown();
    QCOMPARE(QGuiApplication::clipboard()->text(), output);
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
    QCOMPARE(state->toast(), QStringLiteral("Markdown copied"));
  }

  void useClipboardNeedsText_data() {
    QTest::addColumn<QString>("content");
    QTest::newRow("image only") << "image";
    QTest::newRow("white space only") << " \n\t\n ";
    QTest::newRow("empty") << "";
  }
  void useClipboardNeedsText() {
    QFETCH(QString, content);
    if (content == u"image") {
      QImage image(4, 4, QImage::Format_RGB32);
      image.fill(Qt::red);
      QGuiApplication::clipboard()->setImage(image);
    } else {
      QGuiApplication::clipboard()->setText(content);
    }
    state->setSourceText(QStringLiteral("kept"));
    state->setSourceLabel(QStringLiteral("Web"));
    state->useClipboard();
    QCOMPARE(state->errorMessage(), QStringLiteral("The clipboard has no text."));
    QCOMPARE(state->sourceText(), QStringLiteral("kept"));
    QCOMPARE(state->sourceLabel(), QStringLiteral("Web"));
  }

  void useClipboardTakesTheTextAsItIs() {
    const QString text = QStringLiteral("\n\n  Leading blank lines\nand more  ");
    QGuiApplication::clipboard()->setText(text);
    state->useClipboard();
    QCOMPARE(state->sourceLabel(), QStringLiteral("Clipboard"));
    QCOMPARE(state->sourceText(), Brevio::normalize(text));
    QVERIFY(state->errorMessage() != QStringLiteral("The clipboard has no text."));
  }

  void noteCommandAppendsStandardInput() {
    QProcess cli;
    cli.start(BuildTree::bin(QStringLiteral("brevio-cli")),
              {QStringLiteral("note"), QStringLiteral("--label"), QStringLiteral("Script"), QStringLiteral("--style"),
               QStringLiteral("tldr")});
    QVERIFY(cli.waitForStarted());
    cli.write("piped **summary**\n");
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QByteArray file = contents(notes() + u'/' + today + QStringLiteral(".md"));
    QVERIFY2(file.startsWith(("# Summaries — " + today + "\n\n## ").toUtf8()), file.constData());
    QVERIFY2(file.endsWith(QStringLiteral(" — Script (TL;DR)\n\npiped **summary**\n\n").toUtf8()), file.constData());
  }

  void noteCommandReportsFailure_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("unwritable") << QStringList{} << QByteArray("text") << prefix;
    QTest::newRow("nothing to add") << QStringList{} << QByteArray(" \n")
                                    << QStringLiteral("Nothing to add to the note.");
    QTest::newRow("unknown style") << QStringList{"--style", "long"} << QByteArray("text")
                                   << QStringLiteral("brevio-cli: --style is one of bullets, executive, tldr, actions");
  }
  void noteCommandReportsFailure() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    write(documents(), "not a folder");
    QProcess cli;
    cli.start(BuildTree::bin(QStringLiteral("brevio-cli")), QStringList{QStringLiteral("note")} + args);
    QVERIFY(cli.waitForStarted());
    cli.write(input);
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished());
    QVERIFY(cli.exitCode() != 0);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.startsWith(message), qPrintable(err));
    QCOMPARE(contents(documents()), QByteArray("not a folder"));
  }
};

QTEST_MAIN(TestDailyNote)
#include "test_daily_note.moc"
