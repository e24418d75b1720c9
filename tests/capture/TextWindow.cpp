// A window of another process for the capture tests: shows a text in the desktop's
// UI font and prints its X window id once it is on screen.
//   capture_text_window [--size WxH] [--point-size N] [--dark] [--kind dialog] TEXT
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments().mid(1);
  QSize size(720, 420);
  double pointSize = 10;
  bool dark = false;
  Qt::WindowFlags kind = Qt::Window;
  QString text;
  while (!args.isEmpty()) {
    const QString arg = args.takeFirst();
    if (arg == u"--size" && !args.isEmpty()) {
      const QStringList parts = args.takeFirst().split(u'x');
      size = QSize(parts.value(0).toInt(), parts.value(1).toInt());
    } else if (arg == u"--point-size" && !args.isEmpty()) {
      pointSize = args.takeFirst().toDouble();
    } else if (arg == u"--dark") {
      dark = true;
    } else if (arg == u"--kind" && !args.isEmpty()) {
      const QString name = args.takeFirst();
      if (name == u"dialog") kind = Qt::Dialog;
    } else {
      text = arg;
    }
  }

  QLabel label(text, nullptr, kind);
  label.setWordWrap(true);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setMargin(12);
  QFont font = label.font();
  font.setPointSizeF(pointSize);
  label.setFont(font);
  QPalette palette = label.palette();
  palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
  palette.setColor(QPalette::WindowText, dark ? QColor(0xdd, 0xdd, 0xdd) : QColor(0x20, 0x20, 0x20));
  label.setPalette(palette);
  label.setAutoFillBackground(true);
  label.setFixedSize(size);
  label.setWindowTitle(QStringLiteral("Text window"));
  label.show();

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!label.windowHandle() || !label.windowHandle()->isExposed()) return;
    poll.stop();
    // A moment for the first paint to reach the screen.
    QTimer::singleShot(150, [&] {
      std::printf("%llu\n", static_cast<unsigned long long>(label.winId()));
      std::fflush(stdout);
    });
  });
  poll.start(20);
  return app.exec();
}
