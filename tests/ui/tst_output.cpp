// The output panel while a summary streams in: it follows the text unless the
// user has scrolled up, and shows its scroll bar only when the text overflows.
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>

#include "ViewHarness.h"
#include "model/ModelManager.h"
#include "state/AppState.h"

using namespace ViewHarness;

class TestOutput : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickWindow> window;
  AppState& state = ViewHarness::state();

  QQuickItem* item(const QString& name) { return find(window.get(), name); }
  QQuickItem* flick() { return item(QStringLiteral("outputScroll"))->property("contentItem").value<QQuickItem*>(); }
  double contentY() { return flick()->property("contentY").toDouble(); }
  double lastY() { return std::max(0.0, flick()->property("contentHeight").toDouble() - flick()->height()); }
  bool scrollBarShown() {
    for (QQuickItem* child : item(QStringLiteral("outputScroll"))->childItems())
      if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical)
        return child->isVisible() && child->width() > 0;
    return false;
  }
  void wheel(int delta) {
    const QPointF at = centre(item(QStringLiteral("outputScroll")));
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &event);
  }
  static QString lines(int from, int to) {
    QString text;
    for (int i = from; i < to; ++i) text += QStringLiteral("- Line %1 of the streaming summary\n").arg(i);
    return text;
  }

 private Q_SLOTS:
  void init() {
    resetAppState();
    ViewHarness::models().setState(ModelManager::State::ready());
    window = createPopover();
    QVERIFY(window);
    state.setSourceText(QStringLiteral("Some text"));
    state.setIsWorking(true);
    state.setStatus(QStringLiteral("Summarizing…"));
  }
  void cleanup() {
    window.reset();
    resetAppState();
  }

  void scrollBarOnlyWhenNeeded() {
    state.setOutput(lines(0, 2));
    QTRY_VERIFY(shown(item(QStringLiteral("outputScroll"))));
    QTest::qWait(50);
    QVERIFY(!scrollBarShown());
    state.setOutput(lines(0, 40));
    QTRY_VERIFY(scrollBarShown());
  }

  void followsUnlessScrolledUp() {
    QString text = lines(0, 30);
    state.setOutput(text);
    QTRY_VERIFY(lastY() > 0);
    QTRY_COMPARE(contentY(), lastY());
    text += lines(30, 40);
    state.setOutput(text);
    QTRY_COMPARE(contentY(), lastY());

    // The user scrolls up to read: new text leaves the view where it is.
    wheel(240);
    QTRY_VERIFY(contentY() < lastY() - 20);
    QTRY_VERIFY(!flick()->property("moving").toBool());
    const double reading = contentY();
    text += lines(40, 50);
    state.setOutput(text);
    QTest::qWait(100);
    QCOMPARE(contentY(), reading);

    // Back at the end (as by dragging the scroll bar down), it follows again.
    flick()->setProperty("contentY", lastY());
    text += lines(50, 60);
    state.setOutput(text);
    QTRY_COMPARE(contentY(), lastY());

    // The next summary starts at its top.
    state.setOutput(QString());
    state.setOutput(lines(0, 30));
    QTRY_COMPARE(contentY(), lastY());
  }
};

int main(int argc, char** argv) {
  configureBeforeApplication();
  QGuiApplication app(argc, argv);
  setUp();
  TestOutput test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_output.moc"
