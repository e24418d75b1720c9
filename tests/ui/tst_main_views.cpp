// The main view, its source tabs and the output panel, driven offscreen with
// the model ready and a stand-in for the language model.
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "ViewHarness.h"
#include "model/ModelManager.h"
#include "state/AppState.h"
#include "ui/Theme.h"
#include "ui/Views.h"

using namespace ViewHarness;

class TestMainViews : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<ModelStandIn> model;
  AppState& state = ViewHarness::state();

  QQuickItem* item(const QString& name) { return find(window.get(), name); }
  bool isShown(const QString& name) { return shown(item(name)); }
  bool isUsable(const QString& name) { return usable(item(name)); }
  void press(Qt::Key key) { QTest::keyClick(window.get(), key); }
  void type(const QString& text) {
    for (QChar c : text) QTest::keyClick(window.get(), c.toLatin1());
  }

  // A summary on screen, nothing running.
  void finishedSummary() {
    state.setSourceText(QStringLiteral("Some source text to summarize."));
    state.setSourceLabel(QStringLiteral("Clipboard"));
    state.setOutput(QStringLiteral("- An earlier summary"));
  }

  // Drags the handle of the length slider from its current position to `to`, in small steps.
  void dragSlider(double to) {
    QQuickItem* slider = item(QStringLiteral("lengthSlider"));
    const double left = slider->property("leftPadding").toDouble();
    const double width = slider->property("availableWidth").toDouble();
    auto at = [&](double value) {
      const double x = qBound(left + 2, left + value / 2.0 * width, left + width - 2);  // inside the track
      return slider->mapToScene(QPointF(x, slider->height() / 2)).toPoint();
    };
    const double from = state.length();
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, at(from));
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(window.get(), at(from + (to - from) * i / steps));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, at(to));
  }

  void sendDrag(QEvent::Type type, QMimeData* mime, bool* accepted = nullptr) {
    const QPoint at = centre(item(QStringLiteral("dropArea"))).toPoint();
    if (type == QEvent::DragLeave) {
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(window.get(), &leave);
      return;
    }
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter)
      event = std::make_unique<QDragEnterEvent>(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    else if (type == QEvent::DragMove)
      event = std::make_unique<QDragMoveEvent>(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    else
      event = std::make_unique<QDropEvent>(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), event.get());
    if (accepted) *accepted = event->isAccepted();
  }
  // What a text view shows, as plain text.
  static QString shownText(QQuickItem* textEdit) {
    QString result;
    const int length = textEdit->property("length").toInt();
    QMetaObject::invokeMethod(textEdit, "getText", Q_RETURN_ARG(QString, result), Q_ARG(int, 0), Q_ARG(int, length));
    return result;
  }
  bool targeted() { return item(QStringLiteral("documentTab"))->property("targeted").toBool(); }

 private Q_SLOTS:
  void init() {
    resetAppState();
    ViewHarness::models().setState(ModelManager::State::ready());
    model = std::make_unique<ModelStandIn>();
    window = createPopover();
    QVERIFY(window);
    QTRY_VERIFY(isShown(QStringLiteral("mainView")));
  }
  void cleanup() {
    window.reset();
    model.reset();
    QTRY_VERIFY(!state.isWorking());
    resetAppState();
  }

  // The word count is written as the user's locale groups numbers.
  void theWordCountIsGroupedAsTheLocaleWritesIt_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("words");
    QTest::addColumn<QString>("info");
    QTest::newRow("English") << "en_US" << 600000 << "Text \u00b7 600,000 words";
    QTest::newRow("German") << "de_DE" << 1234567 << "Text \u00b7 1.234.567 words";
    QTest::newRow("one") << "en_US" << 1 << "Text \u00b7 1 word";
  }
  void theWordCountIsGroupedAsTheLocaleWritesIt() {
    QFETCH(QString, locale);
    QFETCH(int, words);
    QFETCH(QString, info);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const QString shown = Views::sourceInfo(QStringLiteral("Text"), words);
    QLocale::setDefault(before);
    QCOMPARE(shown, info);
  }

  // Another tab's text is not the shown tab's: on the Document tab with nothing loaded
  // Summarize is disabled and no word count shows; the Web tab's one primary action is
  // its own "Fetch & Summarize".
  void summarizeBelongsToTheShownTab() {
    state.setSourceText(QStringLiteral("three short words"));
    QTRY_VERIFY(isUsable(QStringLiteral("summarize")));
    state.setTab(AppState::Tab::document);
    QTRY_VERIFY(isShown(QStringLiteral("documentTab")));
    QVERIFY(isShown(QStringLiteral("summarize")));
    QVERIFY(!isUsable(QStringLiteral("summarize")));
    QVERIFY(!isShown(QStringLiteral("sourceInfo")));
    state.setTab(AppState::Tab::web);
    QTRY_VERIFY(isShown(QStringLiteral("fetch")));
    QVERIFY(!isShown(QStringLiteral("summarize")));
    state.setTab(AppState::Tab::clipboard);
    QTRY_VERIFY(isUsable(QStringLiteral("summarize")));
    QCOMPARE(state.sourceText(), QStringLiteral("three short words"));
  }

  void summarizeButtonFollowsTheSource_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("info");
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("only spaces and newlines")
        << QStringLiteral("   \n  ") << true << QStringLiteral("Typed text · 0 words");
    QTest::newRow("one word") << QStringLiteral("word") << true << QStringLiteral("Typed text · 1 word");
    QTest::newRow("words") << QStringLiteral("three short words") << true << QStringLiteral("Typed text · 3 words");
  }
  void summarizeButtonFollowsTheSource() {
    QFETCH(QString, source);
    QFETCH(bool, enabled);
    QFETCH(QString, info);
    state.setSourceText(source);
    QTRY_COMPARE(state.sourceLabel(), source.isEmpty() ? QString() : QStringLiteral("Typed text"));
    QVERIFY(isShown(QStringLiteral("summarize")));
    QVERIFY(!isShown(QStringLiteral("stop")));
    QCOMPARE(isUsable(QStringLiteral("summarize")), enabled);
    QCOMPARE(isShown(QStringLiteral("sourceInfo")), !info.isEmpty());
    if (!info.isEmpty()) QCOMPARE(text(item(QStringLiteral("sourceInfo"))), info);

    // Return is the default action while Summarize is enabled (outside the editor, which takes it).
    item(QStringLiteral("stylePicker"))->forceActiveFocus();
    press(Qt::Key_Return);
    QTRY_COMPARE(model->runs(), enabled && !source.trimmed().isEmpty() ? 1 : 0);
    if (enabled && source.trimmed().isEmpty())
      QCOMPARE(state.errorMessage(), QStringLiteral("Nothing to summarize yet."));
    if (!enabled) QCOMPARE(state.errorMessage(), QString());
  }

  void returnInTheEditorIsALineBreak() {
    state.setSourceText(QStringLiteral("first line"));
    QQuickItem* editor = item(QStringLiteral("editor"));
    editor->forceActiveFocus();
    editor->setProperty("cursorPosition", 10);
    press(Qt::Key_Return);
    QCOMPARE(state.sourceText(), QStringLiteral("first line\n"));
    QTest::qWait(50);
    QCOMPARE(model->runs(), 0);
  }

  void stopWhileWorking() {
    model->hold();
    state.setSourceText(QStringLiteral("Some text"));
    click(window.get(), item(QStringLiteral("summarize")));
    QTRY_COMPARE(model->runs(), 1);
    QVERIFY(state.isWorking());
    QVERIFY(isUsable(QStringLiteral("stop")));
    QVERIFY(!isShown(QStringLiteral("summarize")));
    item(QStringLiteral("stylePicker"))->forceActiveFocus();
    press(Qt::Key_Return);  // no second run while one is running
    QTest::qWait(50);
    QCOMPARE(model->runs(), 1);
    click(window.get(), item(QStringLiteral("stop")));
    QVERIFY(!state.isWorking());
    QVERIFY(isShown(QStringLiteral("summarize")));
  }

  // Each new slider position and each new style re-runs a finished summary once.
  void rerunOncePerChange() {
    finishedSummary();
    dragSlider(2.0);
    QTRY_COMPARE(model->runs(), 1);
    QCOMPARE(text(item(QStringLiteral("lengthLabel"))), QStringLiteral("Detailed"));
    QTRY_VERIFY(!state.isWorking());
    click(window.get(), item(QStringLiteral("segment:Executive")));
    QCOMPARE(state.mode(), Brevio::SummaryMode::executive);
    QTRY_COMPARE(model->runs(), 2);
    QTRY_VERIFY(!state.isWorking());
    // Dragging within a position changes nothing.
    dragSlider(1.9);
    QTest::qWait(50);
    QCOMPARE(model->runs(), 2);
  }

  // Across two positions the first change starts a run; later changes, with the
  // answer streaming in, find it running.
  void rerunNotWhileWorking() {
    state.setLength(2.0);
    finishedSummary();
    model->hold();
    QTest::qWait(20);
    dragSlider(0.0);
    QCOMPARE(state.length(), 0.0);
    QCOMPARE(text(item(QStringLiteral("lengthLabel"))), QStringLiteral("Brief"));
    QTRY_COMPARE(model->runs(), 1);
    QTRY_COMPARE(state.output(), QStringLiteral("- A fresh"));
    QVERIFY(state.isWorking());
    click(window.get(), item(QStringLiteral("segment:TL;DR")));
    QCOMPARE(state.mode(), Brevio::SummaryMode::tldr);
    dragSlider(1.0);
    QCOMPARE(state.length(), 1.0);
    QTest::qWait(50);
    QCOMPARE(model->runs(), 1);
  }

  void rerunNotWithoutOutput() {
    state.setSourceText(QStringLiteral("Some text"));
    click(window.get(), item(QStringLiteral("segment:Actions")));
    dragSlider(0.0);
    QCOMPARE(state.mode(), Brevio::SummaryMode::actions);
    QCOMPARE(state.length(), 0.0);
    QTest::qWait(50);
    QCOMPARE(model->runs(), 0);
  }

  // Each picker fills its chosen segment with the accent and the others with the
  // control colour (a segment that loses its button draws neither).
  void chosenSegmentsAreFilled() {
    state.setMode(Brevio::SummaryMode::executive);
    stopAnimations();
    const Theme theme;
    QImage image;
    const std::pair<const char*, bool> segments[] = {
        {"Clipboard", true}, {"Web", false}, {"Executive", true}, {"3 Bullets", false}};
    const auto fillOf = [&](const char* label) {
      QQuickItem* segment = item(QStringLiteral("segment:") + QLatin1String(label));
      if (!segment) return QColor();
      // Inside the border, clear of the centred label.
      const QPointF at = segment->mapToScene(QPointF(4, segment->height() / 2)) * window->devicePixelRatio();
      return image.pixelColor(at.toPoint());
    };
    const auto near = [](const QColor& a, const QColor& b) {
      return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT((image = window->grabWindow(), near(fillOf("Executive"), theme.accent())), 2000);
    for (const auto& [label, chosen] : segments) {
      const QColor want = chosen ? theme.accent() : theme.control();
      const QColor got = fillOf(label);
      QVERIFY2(near(got, want), qPrintable(QStringLiteral("%1: %2, not %3").arg(label, got.name(), want.name())));
    }
  }

  void outputPanelPrecedence_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("working");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("actions");
    QTest::addColumn<QString>("statusLine");
    QTest::addColumn<QString>("coverage");
    const QString out = QStringLiteral("- **Done**");
    const QString none;
    const QString sampled = QStringLiteral("The summary covers 10 sampled parts of 25.");
    QTest::newRow("nothing") << none << none << false << none << "placeholder" << false << " " << none;
    QTest::newRow("waiting for the first token") << none << none << true << none << "progress" << false << " " << none;
    QTest::newRow("streaming") << none << out << true << none << "outputScroll" << false << "Summarizing…" << none;
    QTest::newRow("finished") << none << out << false << none << "outputScroll" << true << " " << none;
    // The actions never act on a summary the error hides.
    QTest::newRow("error over output") << "Failed." << out << false << none << "errorText" << false << " " << none;
    QTest::newRow("error while working") << "Failed." << out << true << none << "errorText" << false << "Summarizing…"
                                         << none;
    QTest::newRow("toast over status") << none << out << true << "Markdown copied"
                                       << "outputScroll" << false << "Markdown copied" << none;
    QTest::newRow("toast when finished") << none << out << false << "Clipboard replaced"
                                         << "outputScroll" << true << "Clipboard replaced" << none;
    // A sampled text's summary says how much it covers, once it is finished.
    QTest::newRow("finished, sampled") << none << out << false << none << "outputScroll" << true << sampled << sampled;
    QTest::newRow("streaming, sampled") << none << out << true << none << "outputScroll" << false << "Summarizing…"
                                        << sampled;
    QTest::newRow("error over a sampled output")
        << "Failed." << out << false << none << "errorText" << false << " " << sampled;
  }
  void outputPanelPrecedence() {
    QFETCH(QString, error);
    QFETCH(QString, output);
    QFETCH(bool, working);
    QFETCH(QString, toast);
    QFETCH(QString, shown);
    QFETCH(bool, actions);
    QFETCH(QString, statusLine);
    QFETCH(QString, coverage);
    state.setCoverage(coverage);
    state.setErrorMessage(error.isEmpty() ? QString() : error);
    state.setOutput(output);
    state.setIsWorking(working);
    state.setStatus(working ? QStringLiteral("Summarizing…") : QString());
    state.setToast(toast.isEmpty() ? QString() : toast);
    for (const char* name : {"placeholder", "progress", "outputScroll", "errorText"})
      QCOMPARE(isShown(QString::fromLatin1(name)), shown == QLatin1String(name));
    if (shown == u"errorText") QCOMPARE(text(item(shown)), error);
    if (shown == u"outputScroll") QCOMPARE(shownText(item(QStringLiteral("outputText"))), QStringLiteral("• Done"));
    for (const char* button : {"copyMarkdown", "dailyNote", "replaceClipboard"})
      QCOMPARE(isUsable(QString::fromLatin1(button)), actions);
    QCOMPARE(text(item(QStringLiteral("statusLine"))), statusLine);
    state.setIsWorking(false);
    state.setCoverage(QString());
  }

  // Clear empties text, label and output, and the error about them goes too; the editor
  // then names the empty text "Typed text".
  void clearLeavesPastedText() {
    state.setSourceText(QStringLiteral("From the clipboard"));
    state.setSourceLabel(QStringLiteral("Clipboard"));
    state.setOutput(QStringLiteral("- summary"));
    state.setErrorMessage(QStringLiteral("An old error"));
    QVERIFY(isUsable(QStringLiteral("clear")));
    click(window.get(), item(QStringLiteral("clear")));
    QCOMPARE(state.sourceText(), QString());
    QCOMPARE(state.output(), QString());
    QTRY_COMPARE(state.sourceLabel(), QStringLiteral("Typed text"));
    QCOMPARE(state.errorMessage(), QString());
    QVERIFY(!isUsable(QStringLiteral("clear")));
  }

  void typingNamesOnlyUnlabelledText() {
    QQuickItem* editor = item(QStringLiteral("editor"));
    editor->forceActiveFocus();
    type(QStringLiteral("hi"));
    QCOMPARE(state.sourceText(), QStringLiteral("hi"));
    QTRY_COMPARE(state.sourceLabel(), QStringLiteral("Typed text"));
    state.setSourceLabel(QStringLiteral("notes.txt"));
    type(QStringLiteral("!"));
    QCOMPARE(state.sourceText(), QStringLiteral("hi!"));
    QTest::qWait(20);
    QCOMPARE(state.sourceLabel(), QStringLiteral("notes.txt"));
  }

  void whatStaysUsableWhileWorking() {
    state.setSourceText(QStringLiteral("text"));
    state.setIsWorking(true);
    QVERIFY(isUsable(QStringLiteral("useClipboard")));
    QVERIFY(isUsable(QStringLiteral("clear")));
    for (const char* picker : {"segment:Web", "segment:Executive", "lengthSlider"})
      QVERIFY2(isUsable(QString::fromLatin1(picker)), picker);
    state.setTab(AppState::Tab::capture);
    for (const char* button : {"captureWindow", "captureScreen", "captureSelection"})
      QVERIFY2(!isUsable(QString::fromLatin1(button)), button);
    state.setIsWorking(false);
    for (const char* button : {"captureWindow", "captureScreen", "captureSelection"})
      QVERIFY2(isUsable(QString::fromLatin1(button)), button);
    state.setTab(AppState::Tab::document);
    state.setIsWorking(true);
    QTRY_VERIFY(isUsable(QStringLiteral("chooseFile")));
    state.setIsWorking(false);
  }

  void webButtonRule_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("working");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("spaces and tabs") << QStringLiteral(" \t ") << false << false;
    QTest::newRow("address") << QStringLiteral("https://example.com/a") << false << true;
    QTest::newRow("address while working") << QStringLiteral("https://example.com/a") << true << false;
  }
  void webButtonRule() {
    QFETCH(QString, address);
    QFETCH(bool, working);
    QFETCH(bool, enabled);
    state.setTab(AppState::Tab::web);
    QTRY_VERIFY(isShown(QStringLiteral("fetch")));
    state.setUrlString(address);
    state.setIsWorking(working);
    QCOMPARE(isUsable(QStringLiteral("fetch")), enabled);
    QCOMPARE(text(item(QStringLiteral("address"))), address);
    state.setIsWorking(false);
  }

  // The scheme put in front of an address is said under it, and no longer once the user types.
  void theSchemeUsedIsShownUntilTheAddressIsEdited() {
    state.setTab(AppState::Tab::web);
    QTRY_VERIFY(isShown(QStringLiteral("address")));
    QVERIFY(!isShown(QStringLiteral("schemeNote")));
    state.setUrlString(QStringLiteral("192.168.1.20/notes"));
    state.setSchemeNote(AppState::schemeNoteFor(QStringLiteral("http")));
    QTRY_VERIFY(isShown(QStringLiteral("schemeNote")));
    QCOMPARE(text(item(QStringLiteral("schemeNote"))), QStringLiteral("No scheme was typed: Brevio used http://."));
    item(QStringLiteral("address"))->forceActiveFocus();
    type(QStringLiteral("x"));
    QTRY_VERIFY(!isShown(QStringLiteral("schemeNote")));
    state.setUrlString(QString());
  }

  // Return in the address field fetches whatever the button says; Summarize is not triggered.
  void returnInTheAddressFieldFetches() {
    state.setSourceText(QStringLiteral("Some text"));
    state.setTab(AppState::Tab::web);
    QTRY_VERIFY(isShown(QStringLiteral("address")));
    item(QStringLiteral("address"))->forceActiveFocus();
    type(QStringLiteral("  "));
    QCOMPARE(state.urlString(), QStringLiteral("  "));
    QVERIFY(!isUsable(QStringLiteral("fetch")));
    state.setErrorMessage(QString());
    press(Qt::Key_Return);
    // fetchURL answers for itself: with an error, a status or a run.
    QTRY_VERIFY(!state.errorMessage().isEmpty() || state.isWorking());
    QTest::qWait(50);
    QCOMPARE(model->runs(), 0);
  }

  void dropZoneTakesFilesOnly() {
    state.setTab(AppState::Tab::document);
    QTRY_VERIFY(isShown(QStringLiteral("dropArea")));
    QVERIFY(!targeted());

    QMimeData text;
    text.setText(QStringLiteral("just text"));
    bool accepted = true;
    sendDrag(QEvent::DragEnter, &text, &accepted);
    QVERIFY(!accepted);
    QVERIFY(!targeted());
    sendDrag(QEvent::DragLeave, nullptr);

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/page.pdf"))});
    sendDrag(QEvent::DragEnter, &web);
    QVERIFY(!targeted());
    sendDrag(QEvent::DragLeave, nullptr);

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    sendDrag(QEvent::DragEnter, &file, &accepted);
    QVERIFY(accepted);
    QVERIFY(targeted());
    QVERIFY(qAbs(item(QStringLiteral("dropFill"))->property("color").value<QColor>().alphaF() - 0.12) < 0.01);
    sendDrag(QEvent::DragLeave, nullptr);
    QVERIFY(!targeted());
    QCOMPARE(item(QStringLiteral("dropFill"))->property("color").value<QColor>().alpha(), 0);
  }

  void dropLoadsTheFirstFileOnly() {
    QTemporaryDir dir;
    QStringList names{QStringLiteral("first.txt"), QStringLiteral("second.txt"), QStringLiteral("third.txt")};
    QList<QUrl> urls;
    for (const QString& name : names) {
      QFile f(dir.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("Text of " + name.toUtf8());
      urls << QUrl::fromLocalFile(f.fileName());
    }
    state.setTab(AppState::Tab::document);
    QTRY_VERIFY(isShown(QStringLiteral("dropArea")));
    QMimeData mime;
    mime.setUrls(urls);
    sendDrag(QEvent::DragEnter, &mime);
    QVERIFY(targeted());
    bool accepted = false;
    sendDrag(QEvent::Drop, &mime, &accepted);
    QVERIFY(accepted);
    QVERIFY(!targeted());
    QTRY_COMPARE(state.sourceText(), QStringLiteral("Text of first.txt"));
    QCOMPARE(state.sourceLabel(), QStringLiteral("first.txt"));
  }

  void chooserOffersOneFileOfTheDocumentTypes() {
    state.setTab(AppState::Tab::document);
    QTRY_VERIFY(isShown(QStringLiteral("documentTab")));
    QObject* chooser = item(QStringLiteral("documentTab"))->findChild<QObject*>(QStringLiteral("chooser"));
    QVERIFY(chooser);
    QCOMPARE(chooser->property("fileMode").toInt(), 0);  // FileDialog.OpenFile: one existing file
    const QStringList filters = chooser->property("nameFilters").toStringList();
    QCOMPARE(filters, Views::fileNameFilters());
    QStringList titles;
    for (const QString& f : filters) titles << f.section(QStringLiteral(" ("), 0, 0);
    QCOMPARE(titles, (QStringList{"Documents", "PDF", "OpenDocument", "EPUB", "Web pages", "Plain text", "RTF",
                                  "Images", "Text", "DOCX", "Markdown", "All files"}));
    for (const char* pattern : {"*.pdf", "*.txt", "*.rtf", "*.png", "*.jpg", "*.heic", "*.webp", "*.docx", "*.md",
                                "*.csv", "*.odt", "*.fodt", "*.odp", "*.ods", "*.epub", "*.html", "*.htm"})
      QVERIFY2(filters.first().contains(QString::fromLatin1(pattern) + u' ') ||
                   filters.first().contains(QString::fromLatin1(pattern) + u')'),
               pattern);
    // Pictures are what the reader recognises: a drawing (SVG) is not one.
    QVERIFY2(filters[7].startsWith(QStringLiteral("Images")) && !filters[7].contains(QStringLiteral("*.svg")),
             qPrintable(filters[7]));
  }

  // The chooser starts in the Documents folder, or at home where there is none.
  void chooserStartsInDocuments() {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const QUrl withoutDocuments = Views::chooserFolder();
    QDir(home.path()).mkdir(QStringLiteral("Documents"));
    const QUrl withDocuments = Views::chooserFolder();
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(withoutDocuments, QUrl::fromLocalFile(home.path()));
    QCOMPARE(withDocuments, QUrl::fromLocalFile(home.filePath(QStringLiteral("Documents"))));

    state.setTab(AppState::Tab::document);
    QTRY_VERIFY(isShown(QStringLiteral("documentTab")));
    QObject* chooser = item(QStringLiteral("documentTab"))->findChild<QObject*>(QStringLiteral("chooser"));
    QCOMPARE(chooser->property("folder").toUrl(), Views::chooserFolder());
  }
};

int main(int argc, char** argv) {
  configureBeforeApplication();
  QGuiApplication app(argc, argv);
  setUp();
  TestMainViews test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_main_views.moc"
