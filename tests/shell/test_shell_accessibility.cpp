// The real popover as a screen reader meets it: the application on the
// accessibility bus, its tree read over AT-SPI. Every element a user can act on
// has a name and a role; the source text, the pickers and the status line are
// what they say they are.
#include <atspi/atspi.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "ShellDriver.h"

Q_DECLARE_METATYPE(AtspiRole)

namespace {

struct Element {
  // By its number: the names differ between releases ("push button", "button").
  AtspiRole role = ATSPI_ROLE_INVALID;
  QString content;  // the text of a text element
  QString name;
  bool showing = false;
  int actions = 0;
  bool text = false;
};

QString owned(gchar* text) {
  const QString result = QString::fromUtf8(text ? text : "");
  g_free(text);
  return result;
}

void collect(AtspiAccessible* node, int depth, QList<Element>& out) {
  if (!node || depth > 40) return;
  Element e;
  e.role = atspi_accessible_get_role(node, nullptr);
  e.name = owned(atspi_accessible_get_name(node, nullptr));
  if (AtspiStateSet* states = atspi_accessible_get_state_set(node)) {
    e.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_object_unref(states);
  }
  if (AtspiAction* action = atspi_accessible_get_action_iface(node)) {
    e.actions = atspi_action_get_n_actions(action, nullptr);
    g_object_unref(action);
  }
  if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
    e.text = true;
    e.content = owned(atspi_text_get_text(text, 0, -1, nullptr));
    g_object_unref(text);
  }
  out << e;
  const int children = atspi_accessible_get_child_count(node, nullptr);
  for (int i = 0; i < children; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    collect(child, depth + 1, out);
    if (child) g_object_unref(child);
  }
}

// The first showing element of `role` under `node`, referenced; null if there is none.
AtspiAccessible* firstShowing(AtspiAccessible* node, AtspiRole role, int depth = 0) {
  if (!node || depth > 40) return nullptr;
  if (atspi_accessible_get_role(node, nullptr) == role) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states) g_object_unref(states);
    if (showing) return static_cast<AtspiAccessible*>(g_object_ref(node));
  }
  const int children = atspi_accessible_get_child_count(node, nullptr);
  for (int i = 0; i < children; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    AtspiAccessible* found = firstShowing(child, role, depth + 1);
    if (child) g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

// The application whose accessible name is `name`, referenced; null while it is not on the bus.
AtspiAccessible* application(const QString& name) {
  AtspiAccessible* found = nullptr;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const int apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (int i = 0; i < apps && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (owned(atspi_accessible_get_name(app, nullptr)).compare(name, Qt::CaseInsensitive) == 0)
      found = app;
    else
      g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

// The tree of the application whose accessible name is `name`; empty while it is not on the bus.
QList<Element> treeOf(const QString& name) {
  QList<Element> out;
  if (AtspiAccessible* app = application(name)) {
    collect(app, 0, out);
    g_object_unref(app);
  }
  return out;
}

const QList<AtspiRole> actionableRoles{ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_RADIO_BUTTON,
                                       ATSPI_ROLE_CHECK_BOX,   ATSPI_ROLE_PAGE_TAB,      ATSPI_ROLE_SLIDER,
                                       ATSPI_ROLE_ENTRY,       ATSPI_ROLE_TEXT,          ATSPI_ROLE_COMBO_BOX,
                                       ATSPI_ROLE_SPIN_BUTTON};

QString roleName(AtspiRole role) { return owned(atspi_role_get_name(role)); }

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

  ShellDriver driver;
  QList<Element> tree;

  const Element* named(AtspiRole role, const QString& name) const {
    for (const Element& e : tree)
      if (e.showing && e.role == role && e.name == name) return &e;
    return nullptr;
  }

 private Q_SLOTS:
  void initTestCase() {
    // The accessibility bus first, or the application never joins it.
    QByteArray address;
    QCOMPARE(ShellDriver::run(
                 QStringLiteral("gdbus"),
                 {"call", "--session", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m", "org.a11y.Bus.GetAddress"},
                 &address),
             0);
    QVERIFY(atspi_init() >= 0);
    ShellDriver::installModel(QStringLiteral("answer"));
    QVERIFY(driver.launch(QString(), {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")}));
    SHELL_WAIT(driver, p[u"popover"][u"visible"].toBool() && p[u"popover"][u"active"].toBool(), 10000);
    // The tree fills in as the bridge registers the window's items.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
      tree = treeOf(QStringLiteral("brevio"));
      bool editor = false;
      for (const Element& e : tree) editor = editor || (e.showing && e.name == u"Source text");
      if (editor) break;
      QTest::qWait(200);
    }
    QVERIFY2(!tree.isEmpty(), "the application is not on the accessibility bus");
  }

  void everyActionableElementHasAName() {
    QStringList unnamed;
    int actionable = 0;
    for (const Element& e : tree) {
      if (!e.showing || !(e.actions > 0 || actionableRoles.contains(e.role))) continue;
      ++actionable;
      if (e.name.trimmed().isEmpty()) unnamed << roleName(e.role);
    }
    QVERIFY2(actionable >= 12, qPrintable(QString::number(actionable)));
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"unnamed: "_qs + unnamed.join(u", ")));
  }

  void controlsSayWhatTheyAre_data() {
    QTest::addColumn<AtspiRole>("role");
    QTest::addColumn<QString>("name");
    for (const char* tab : {"Clipboard", "Document", "Web", "Capture"})
      QTest::addRow("tab %s", tab) << ATSPI_ROLE_PAGE_TAB << tab;
    for (const char* style : {"3 Bullets", "Executive", "TL;DR", "Actions"})
      QTest::addRow("style %s", style) << ATSPI_ROLE_RADIO_BUTTON << style;
    QTest::newRow("slider") << ATSPI_ROLE_SLIDER << "Length";
    QTest::newRow("summarize") << ATSPI_ROLE_PUSH_BUTTON << "Summarize";
    QTest::newRow("quit") << ATSPI_ROLE_PUSH_BUTTON << "Quit Brevio";
    QTest::newRow("status line") << ATSPI_ROLE_STATUS_BAR << QString();
  }
  void controlsSayWhatTheyAre() {
    QFETCH(AtspiRole, role);
    QFETCH(QString, name);
    if (name.isEmpty()) {
      bool found = false;
      for (const Element& e : tree) found = found || (e.showing && e.role == role);
      QVERIFY2(found, qPrintable(roleName(role)));
      return;
    }
    QVERIFY2(named(role, name), qPrintable(roleName(role) + u": "_qs + name));
  }

  // The source text is text a screen reader can read and edit.
  void theSourceTextIsText() {
    const Element* editor = nullptr;
    for (const Element& e : tree)
      if (e.showing && e.name == u"Source text") editor = &e;
    QVERIFY(editor);
    QVERIFY(editor->text);
  }

  // Typed in and summarized with the keyboard, the summary is text a screen reader reads.
  void theSummaryIsReadableText() {
    const QString answer = ShellDriver::answer(QStringLiteral("answer"));
    ShellDriver::xdotool({QStringLiteral("type"), QStringLiteral("Words to summarize")});
    ShellDriver::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")});
    SHELL_WAIT(driver, p[u"state"][u"output"].toString() == answer && !p[u"state"][u"isWorking"].toBool(), 30000);
    const Element* summary = nullptr;
    QElapsedTimer timer;
    timer.start();
    while (!summary && timer.elapsed() < 10000) {
      tree = treeOf(QStringLiteral("brevio"));
      for (const Element& e : tree)
        if (e.showing && e.name == u"Summary" && e.text && !e.content.isEmpty()) summary = &e;
      if (!summary) QTest::qWait(200);
    }
    QVERIFY(summary);
    // What it reads is the shown text: the first words of the answer, without Markdown marks.
    const QString firstWords = answer.section(u' ', 0, 2).remove(u'*');
    QVERIFY2(summary->content.contains(firstWords), qPrintable(summary->content));
  }

  // A confirmation in the status line is the status bar's name, which screen readers announce.
  // The confirmation shows for under two seconds, less than reading the whole tree takes on
  // a busy machine: the status bar is found first and only its name is read after the click.
  void theStatusLineSaysItsMessage() {
    AtspiAccessible* app = application(QStringLiteral("brevio"));
    QVERIFY(app);
    AtspiAccessible* statusBar = firstShowing(app, ATSPI_ROLE_STATUS_BAR);
    g_object_unref(app);
    QVERIFY(statusBar);
    ShellDriver::click(
        ShellDriver::itemShowing(driver.probe(), QStringLiteral("Copy Markdown"), QStringLiteral("Button")).center());
    QStringList names;
    QElapsedTimer timer;
    timer.start();
    while (!names.contains(QStringLiteral("Markdown copied")) && timer.elapsed() < 5000) {
      const QString name = owned(atspi_accessible_get_name(statusBar, nullptr));
      if (names.isEmpty() || names.last() != name) names << name;
      QTest::qWait(20);
    }
    g_object_unref(statusBar);
    QVERIFY2(names.contains(QStringLiteral("Markdown copied")), qPrintable(names.join(u" | ")));
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  AccessibilityTest test;
  const int result = QTest::qExec(&test, argc, argv);
  atspi_exit();
  return result;
}

#include "test_shell_accessibility.moc"
