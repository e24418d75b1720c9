// The two colour schemes' contrast, computed from the theme's own colours: text
// at 4.5:1 or more on whatever it is drawn on; the selected segment, the focus
// ring and the popover's edge at 3:1 or more.
#include <QGuiApplication>
#include <QPalette>
#include <QTest>

#include "ui/Theme.h"

class TestTheme : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void ratiosOfKnownColours() {
    QCOMPARE(qRound(Theme::contrast(Qt::black, Qt::white) * 10), 210);
    QCOMPARE(Theme::contrast(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
    // The dark selected segment the old palette drew: grey 52 on grey 68.
    QVERIFY(Theme::contrast(QColor(52, 52, 52), QColor(68, 68, 68)) < 1.5);
  }

  void pairs_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("back");
    QTest::addColumn<double>("least");
    const QList<std::tuple<const char*, const char*, double>> pairs = {
        {"text", "window", 4.5},
        {"text", "textBackground", 4.5},
        {"text", "control", 4.5},
        {"secondary", "window", 4.5},
        {"secondary", "textBackground", 4.5},
        {"tertiary", "window", 4.5},
        {"tertiary", "textBackground", 4.5},  // placeholders
        {"red", "textBackground", 4.5},
        {"accent", "window", 4.5},          // link buttons
        {"accent", "textBackground", 4.5},  // links in the summary
        {"onAccent", "accent", 4.5},        // the selected segment's label
        {"accent", "control", 3.0},         // selected against unselected
        {"focusRing", "window", 3.0},
        {"focusRing", "control", 3.0},
        {"edge", "#ffffff", 3.0},
        {"edge", "#000000", 3.0},  // the desktop behind the popover
    };
    for (bool dark : {false, true})
      for (const auto& [front, back, least] : pairs)
        QTest::addRow("%s: %s on %s", dark ? "dark" : "light", front, back)
            << dark << QString::fromLatin1(front) << QString::fromLatin1(back) << least;
  }
  void pairs() {
    QFETCH(bool, dark);
    QFETCH(QString, front);
    QFETCH(QString, back);
    QFETCH(double, least);
    Theme::apply(dark);
    Theme theme;
    QCOMPARE(theme.dark(), dark);
    auto colour = [&](const QString& name) {
      return name.startsWith(u'#') ? QColor(name) : theme.property(name.toLatin1().constData()).value<QColor>();
    };
    const QColor a = colour(front), b = colour(back);
    QVERIFY(a.isValid() && b.isValid());
    QCOMPARE(a.alpha(), 255);
    const double ratio = Theme::contrast(a, b);
    QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(front, back).arg(ratio, 0, 'f', 2)));
  }

  // Qt's own controls get the same scheme: the application palette follows it.
  void paletteFollowsTheScheme() {
    Theme::apply(true);
    QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5);
    QCOMPARE(QGuiApplication::palette().color(QPalette::Highlight), Theme().accent());
    Theme::apply(false);
    QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightnessF() > 0.5);
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TestTheme test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_theme.moc"
