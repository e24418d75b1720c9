// The popover with a keyboard only: where the focus starts, Escape, the Tab
// order, Ctrl+Return, the pickers' arrow keys, and the focus ring on every stop.
#include <QGuiApplication>
#include <QTest>

#include "ViewHarness.h"
#include "model/ModelManager.h"
#include "platform/HotKey.h"
#include "state/AppState.h"

using namespace ViewHarness;

class TestKeyboard : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<ModelStandIn> model;
  AppState& state = ViewHarness::state();

  QQuickItem* item(const QString& name) { return find(window.get(), name); }
  QString focused() {
    QQuickItem* item = window->activeFocusItem();
    return item ? item->objectName() : QString();
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window.get(), key, modifiers);
  }
  void type(const char* text) {
    for (; *text; ++text) QTest::keyClick(window.get(), *text);
  }
  // Whether the item with the focus shows it: its focus ring, or the frame that is its ring.
  bool showsFocus(QQuickItem* item) {
    for (QQuickItem* child : item->childItems())
      if (child->property("radiusOfTarget").isValid() && child->isVisible() &&
          child->property("target").value<QQuickItem*>() == item)
        return true;
    // The editor and the output are framed; their frame turns into the ring.
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
      if (up->property("border").isValid() && up->property("radius").toDouble() == 8)
        return up->property("border").value<QObject*>()->property("width").toInt() == 2;
    return false;
  }

 private Q_SLOTS:
  void init() {
    resetAppState();
    ViewHarness::models().setState(ModelManager::State::ready());
    model = std::make_unique<ModelStandIn>();
    window = createPopover();
    QVERIFY(window);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY(shown(item(QStringLiteral("mainView"))));
  }
  void cleanup() {
    window.reset();
    model.reset();
    QTRY_VERIFY(!state.isWorking());
    resetAppState();
  }

  // Each opening starts in the shown tab's text box.
  void focusStartsInTheTextBox() {
    QTRY_COMPARE(focused(), QStringLiteral("editor"));
    item(QStringLiteral("segment:Web"))->forceActiveFocus();
    state.setTab(AppState::Tab::web);
    window->hide();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_COMPARE(focused(), QStringLiteral("address"));
  }

  void escapeCloses_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("the editor") << QStringLiteral("editor");
    QTest::newRow("a button") << QStringLiteral("useClipboard");
    QTest::newRow("a picker") << QStringLiteral("stylePicker");
  }
  void escapeCloses() {
    QFETCH(QString, from);
    item(from)->forceActiveFocus();
    press(Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
  }

  // The shortcut recorder, by keyboard alone: Change…, then the new combination; a taken
  // one is refused with the shell's words, a bare letter asks for a modifier, Escape cancels.
  void theShortcutRecorderTakesTheNextCombination_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("refusal");   // what the shell answers
    QTest::addColumn<QString>("recorded");  // the combination handed to the shell, "" for none
    QTest::addColumn<QString>("error");
    const int ctrlAlt = int(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("free") << int(Qt::Key_B) << ctrlAlt << ""
                          << "Ctrl+Alt+B"
                          << "";
    QTest::newRow("taken") << int(Qt::Key_S) << ctrlAlt << "Ctrl+Alt+S is in use by another program."
                           << "Ctrl+Alt+S"
                           << "Ctrl+Alt+S is in use by another program.";
    QTest::newRow("Super and F5") << int(Qt::Key_F5) << int(Qt::MetaModifier) << ""
                                  << "Super+F5"
                                  << "";
    QTest::newRow("a bare letter") << int(Qt::Key_B) << 0 << ""
                                   << ""
                                   << "Press a letter, a digit or F1\u2013F12 together with Ctrl, Alt or Super.";
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << ""
                            << ""
                            << "";
  }
  void theShortcutRecorderTakesTheNextCombination() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, refusal);
    QFETCH(QString, recorded);
    QFETCH(QString, error);
    QString handed;
    state.setHotkeyRecorder([&](quint32 keySym, quint32 mods) {
      handed = HotKey::text({keySym, mods});
      return refusal;
    });
    QTRY_COMPARE(focused(), QStringLiteral("editor"));
    while (focused() != u"changeShortcut") press(Qt::Key_Tab);
    press(Qt::Key_Space);
    QTRY_COMPARE(focused(), QStringLiteral("shortcutRecorder"));
    QVERIFY(shown(item(QStringLiteral("shortcutRecorder"))));
    press(Qt::Key_Control, Qt::ControlModifier);  // a modifier alone waits for the rest
    QVERIFY(shown(item(QStringLiteral("shortcutRecorder"))));
    press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!shown(item(QStringLiteral("shortcutRecorder"))));
    QVERIFY(shown(item(QStringLiteral("hotkeyHint"))));
    QCOMPARE(handed, recorded);
    QCOMPARE(state.errorMessage(), error);
    state.setHotkeyRecorder({});
  }

  // Tab visits every control once, each showing its ring, and types nothing into the text.
  void tabVisitsEveryControl() {
    state.setSourceText(QStringLiteral("Some text"));
    state.setOutput(QStringLiteral("- A summary"));
    QTRY_COMPARE(focused(), QStringLiteral("editor"));
    const QStringList expected{
        QStringLiteral("useClipboard"),   QStringLiteral("clear"),     QStringLiteral("stylePicker"),
        QStringLiteral("lengthSlider"),   QStringLiteral("summarize"), QStringLiteral("outputText"),
        QStringLiteral("copyMarkdown"),   QStringLiteral("dailyNote"), QStringLiteral("replaceClipboard"),
        QStringLiteral("changeShortcut"), QStringLiteral("quit"),      QStringLiteral("tabPicker"),
        QStringLiteral("editor")};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
      press(Qt::Key_Tab);
      visited << focused();
      QVERIFY2(showsFocus(window->activeFocusItem()), qPrintable(focused() + u" shows no focus"_qs));
    }
    QCOMPARE(visited, expected);
    QStringList back;
    for (int i = 0; i < expected.size(); ++i) {
      press(Qt::Key_Backtab, Qt::ShiftModifier);
      back << focused();
    }
    QStringList reversed{QStringLiteral("tabPicker")};
    for (qsizetype i = expected.size() - 3; i >= 0; --i) reversed << expected[i];
    reversed << QStringLiteral("editor");
    QCOMPARE(back, reversed);
    QCOMPARE(state.sourceText(), QStringLiteral("Some text"));
  }

  void ctrlReturnSummarizesFromAnywhere_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("the editor") << QStringLiteral("editor");
    QTest::newRow("a button") << QStringLiteral("useClipboard");
    QTest::newRow("the slider") << QStringLiteral("lengthSlider");
  }
  void ctrlReturnSummarizesFromAnywhere() {
    QFETCH(QString, from);
    state.setSourceText(QStringLiteral("Some text"));
    item(from)->forceActiveFocus();
    press(Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(model->runs(), 1);
    QCOMPARE(state.sourceText(), QStringLiteral("Some text"));
    QTRY_VERIFY(!state.isWorking());
    // Nothing to summarize: nothing happens.
    state.setSourceText(QString());
    press(Qt::Key_Return, Qt::ControlModifier);
    QTest::qWait(50);
    QCOMPARE(model->runs(), 1);
  }

  void pickersMoveWithArrows() {
    item(QStringLiteral("tabPicker"))->forceActiveFocus();
    press(Qt::Key_Right);
    QCOMPARE(state.tab(), AppState::Tab::document);
    press(Qt::Key_End);
    QCOMPARE(state.tab(), AppState::Tab::capture);
    press(Qt::Key_Right);  // stays at the end
    QCOMPARE(state.tab(), AppState::Tab::capture);
    press(Qt::Key_Left);
    QCOMPARE(state.tab(), AppState::Tab::web);
    press(Qt::Key_Home);
    QCOMPARE(state.tab(), AppState::Tab::clipboard);
    QCOMPARE(focused(), QStringLiteral("tabPicker"));

    item(QStringLiteral("stylePicker"))->forceActiveFocus();
    press(Qt::Key_Right);
    QCOMPARE(state.mode(), Brevio::SummaryMode::executive);
    item(QStringLiteral("lengthSlider"))->forceActiveFocus();
    press(Qt::Key_Right);
    QCOMPARE(state.lengthValue(), Brevio::SummaryLength::detailed);
  }

  // A click on a tab gives its first field the keyboard: what is typed next lands there.
  void aClickedTabTakesTheTyping() {
    QTRY_COMPARE(focused(), QStringLiteral("editor"));
    click(window.get(), item(QStringLiteral("segment:") + AppState::tabName(AppState::Tab::web)));
    QCOMPARE(state.tab(), AppState::Tab::web);
    QTRY_COMPARE(focused(), QStringLiteral("address"));
    type("example.org");
    QCOMPARE(state.urlString(), QStringLiteral("example.org"));
    click(window.get(), item(QStringLiteral("segment:") + AppState::tabName(AppState::Tab::clipboard)));
    QTRY_COMPARE(focused(), QStringLiteral("editor"));
    type("typed");
    QCOMPARE(state.sourceText(), QStringLiteral("typed"));
  }

  // Return activates the focused button, not the default action.
  void returnPressesTheFocusedButton() {
    state.setSourceText(QStringLiteral("Some text"));
    item(QStringLiteral("clear"))->forceActiveFocus();
    press(Qt::Key_Return);
    QCOMPARE(state.sourceText(), QString());
    QCOMPARE(model->runs(), 0);
  }
};

int main(int argc, char** argv) {
  configureBeforeApplication();
  QGuiApplication app(argc, argv);
  setUp();
  TestKeyboard test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboard.moc"
