// What Brevio reads from sway: the window in front from the tree's focus order, and
// whether the user's configuration already binds the hot key.
#include <QJsonDocument>
#include <QTest>

#include "platform/wayland/wlroots/Sway.h"

namespace {

// Two workspaces on one output: on the visible one a tiled editor (pid 10) and, focused and
// floating above it, our popover (pid 99); a terminal (pid 20) tiled beside the editor but
// focused before it; on the hidden workspace a browser (pid 30), and one in the scratchpad.
const char* tree = R"({
  "id": 1, "type": "root", "focus": [3, 2], "nodes": [
    {"id": 2, "type": "output", "name": "__i3", "focus": [9], "nodes": [
      {"id": 8, "type": "workspace", "name": "__i3_scratch", "focus": [9], "nodes": [], "floating_nodes": [
        {"id": 9, "type": "floating_con", "pid": 40, "app_id": "hidden", "visible": false, "nodes": [], "floating_nodes": [],
         "rect": {"x": 0, "y": 0, "width": 10, "height": 10}}]}]},
    {"id": 3, "type": "output", "name": "HEADLESS-1", "focus": [4, 5], "nodes": [
      {"id": 4, "type": "workspace", "name": "1", "visible": true, "focus": [13, 11, 12], "nodes": [
        {"id": 11, "type": "con", "pid": 10, "app_id": "org.example.Editor", "visible": true, "focused": false,
         "nodes": [], "floating_nodes": [], "rect": {"x": 0, "y": 0, "width": 640, "height": 800}},
        {"id": 12, "type": "con", "pid": 20, "app_id": null, "visible": true, "focused": false,
         "window_properties": {"class": "XTerm", "instance": "xterm"},
         "nodes": [], "floating_nodes": [], "rect": {"x": 640, "y": 0, "width": 640, "height": 800}}],
       "floating_nodes": [
        {"id": 13, "type": "floating_con", "pid": 99, "app_id": "brevio", "visible": true, "focused": true,
         "nodes": [], "floating_nodes": [], "rect": {"x": 410, "y": 80, "width": 460, "height": 640}}]},
      {"id": 5, "type": "workspace", "name": "2", "visible": false, "focus": [14], "nodes": [
        {"id": 14, "type": "con", "pid": 30, "app_id": "browser", "visible": false, "nodes": [], "floating_nodes": [],
         "rect": {"x": 0, "y": 0, "width": 1280, "height": 800}}]}]}]
})";

QJsonObject parsed() { return QJsonDocument::fromJson(tree).object(); }

}  // namespace

class SwayTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void theFrontWindowIsTheMostRecentlyFocusedOtherThanOurs() {
    const auto front = Sway::frontView(parsed(), 99);
    QVERIFY(front);
    QCOMPARE(front->id, quint64(11));
    QCOMPARE(front->pid, qint64(10));
    QCOMPARE(front->appId, QStringLiteral("org.example.Editor"));
    QCOMPARE(front->rect, QRect(0, 0, 640, 800));
    // Ours counts where nothing excludes it; the focused one is ours.
    QCOMPARE(Sway::frontView(parsed(), 0)->id, quint64(13));
    QCOMPARE(Sway::focusedView(parsed())->pid, qint64(99));
  }

  void anXwaylandWindowIsNamedByItsClass() {
    // Without the editor the terminal is next in the focus order.
    const auto front =
        Sway::frontView(QJsonDocument::fromJson(QByteArray(tree).replace("\"pid\": 10", "\"pid\": 99")).object(), 99);
    QVERIFY(front);
    QCOMPARE(front->appId, QStringLiteral("xterm"));
    QCOMPARE(front->name, QStringLiteral("XTerm"));
  }

  void noWindowOnAVisibleWorkspaceIsNone() {
    QVERIFY(!Sway::frontView(
        QJsonDocument::fromJson(
            QByteArray(tree).replace("\"pid\": 10", "\"pid\": 99").replace("\"pid\": 20", "\"pid\": 99"))
            .object(),
        99));
    QVERIFY(!Sway::frontView({}, 99));
    QVERIFY(!Sway::focusedView({}));
  }

  void theConfigurationsBindingsOfTheKey_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("action");
    QTest::newRow("none") << "bindsym Mod4+Return exec foot\n" << false << "";
    QTest::newRow("as we write it") << "bindsym Ctrl+Alt+s exec brevio --hotkey\n" << true << "exec brevio --hotkey";
    QTest::newRow("other spelling and order") << "  bindsym Mod1+Control+S exec grim\n" << true << "exec grim";
    QTest::newRow("through a variable") << "set $alt Mod1\nbindsym $alt+Ctrl+s kill\n" << true << "kill";
    QTest::newRow("with flags") << "bindsym --release --to-code Ctrl+Alt+s exec x\n" << true << "exec x";
    QTest::newRow("another key") << "bindsym Ctrl+Alt+d exec x\nbindsym Ctrl+Shift+s exec y\n" << false << "";
    QTest::newRow("commented out") << "# bindsym Ctrl+Alt+s exec x\n" << false << "";
  }
  void theConfigurationsBindingsOfTheKey() {
    QFETCH(QString, config);
    QFETCH(bool, bound);
    QFETCH(QString, action);
    QString found;
    QCOMPARE(Sway::configBinds(config, QStringLiteral("Ctrl+Alt+s"), &found), bound);
    QCOMPARE(found, action);
  }
};

QTEST_GUILESS_MAIN(SwayTest)
#include "test_sway.moc"
