// A second X11 client for the clipboard tests:
//   clip_helper serve MIME FILE [MIME FILE ...]   owns CLIPBOARD with these formats
//   clip_helper primary TEXT [TITLE]              owns PRIMARY with TEXT (from a focused window TITLE)
//   clip_helper copier TITLE TEXT [--select]      a text window that copies its selection on Control-C
//   clip_helper imagecopier TITLE                 a window that copies only an image on Control-C
// Prints "ready" once it owns the selection or shows its window, then runs until stopped.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTimer>

namespace {
class ImageCopier : public QWidget {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      QImage image(5, 5, QImage::Format_RGB32);
      image.fill(Qt::green);
      QGuiApplication::clipboard()->setImage(image);
    }
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  QTextStream out(stdout);
  auto ready = [&out] { out << "ready\n" << Qt::flush; };
  if (args.value(0) == u"serve" && args.size() % 2 == 1) {
    auto* data = new QMimeData;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
      QFile file(args[i + 1]);
      if (!file.open(QIODevice::ReadOnly)) return 3;
      data->setData(args[i], file.readAll());
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    ready();
    return app.exec();
  }
  if (args.value(0) == u"primary" && (args.size() == 2 || args.size() == 3)) {
    // The selection of a window in front, as an editor holds it: Qt owns PRIMARY
    // through a hidden window of its own, not the one shown.
    QWidget window;
    if (args.size() == 3) {
      window.setWindowTitle(args[2]);
      window.resize(300, 200);
      window.show();
      window.activateWindow();
    }
    QGuiApplication::clipboard()->setText(args[1], QClipboard::Selection);
    ready();
    return app.exec();
  }
  if (args.value(0) == u"copier" && args.size() >= 3) {
    QPlainTextEdit editor;
    editor.setWindowTitle(args[1]);
    editor.setPlainText(args[2]);
    editor.resize(400, 300);
    if (args.contains(QStringLiteral("--select"))) editor.selectAll();
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    QTimer::singleShot(0, &editor, ready);
    return app.exec();
  }
  if (args.value(0) == u"imagecopier" && args.size() == 2) {
    ImageCopier window;
    window.setWindowTitle(args[1]);
    window.resize(200, 200);
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.setFocus();
    QTimer::singleShot(0, &window, ready);
    return app.exec();
  }
  QTextStream(stderr) << "usage: clip_helper serve MIME FILE ... | primary TEXT [TITLE] | copier TITLE TEXT [--select] "
                         "| imagecopier TITLE\n";
  return 2;
}
