// A window of another program that drags a file, as a file manager does: a press
// and a move on it start a drag carrying the file's URL. Prints "ready" once shown.
//   shell_drag_source TITLE FILE
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <cstdio>

namespace {

class Source : public QLabel {
 public:
  explicit Source(QString file) : QLabel(QStringLiteral("Drag me")), file(std::move(file)) {
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressedAt = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - pressedAt).manhattanLength() < QApplication::startDragDistance()) return;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

 private:
  QString file;
  QPoint pressedAt;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 3) return 2;
  Source source(args[2]);
  source.setWindowTitle(args[1]);
  source.resize(240, 160);
  source.show();
  std::puts("ready");
  std::fflush(stdout);
  return app.exec();
}
