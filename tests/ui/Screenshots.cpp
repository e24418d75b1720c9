// Renders every state of the popover's views offscreen into PNG files:
//   brevio-ui-screenshots OUTPUT_DIR      (OUTPUT_DIR/light, OUTPUT_DIR/dark)
// QT_SCALE_FACTOR=2 renders them as on a HiDPI screen.
#include <QDir>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTextStream>
#include <functional>

#include "ViewHarness.h"
#include "model/ModelManager.h"
#include "state/AppState.h"
#include "ui/Theme.h"

namespace {

const QString sampleOutput = QStringLiteral(
    "- [ ] Send the **budget draft** to Ana by Friday\n"
    "- [x] Book the venue for the offsite\n"
    "* Run `make test` before merging\n"
    "- Details in [the meeting notes](https://example.com/notes)\n"
    "- [X] Upper-case box keeps its text\n"
    "## A heading stays literal\n"
    "1. Numbered items stay as written\n"
    "  - so do indented ones\n"
    "A closing line with *emphasis*, _underscores_ and an unbalanced **marker.");

const QString sampleSource = QStringLiteral(
    "The quarterly planning meeting covered the budget, the offsite and the release schedule. "
    "Ana will circulate the budget draft by Friday.");

struct Shot {
  QString name;
  std::function<void(AppState&, ModelManager&)> set;
  std::function<void(QQuickWindow*)> after = {};
};

void ready(ModelManager& m) { m.setState(ModelManager::State::ready()); }

void dragFileOver(QQuickWindow* window) {
  auto* mime = new QMimeData();
  mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
  QQuickItem* zone = ViewHarness::find(window, QStringLiteral("dropArea"));
  const QPoint at = ViewHarness::centre(zone).toPoint();
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
}

const QList<Shot> shots = {
    {"setup-idle", [](AppState&, ModelManager& m) { m.setState(ModelManager::State::idle()); }},
    {"setup-downloading-0", [](AppState&, ModelManager& m) { m.setState(ModelManager::State::downloading(0.0)); }},
    {"setup-downloading-30",
     [](AppState&, ModelManager& m) { m.setState(ModelManager::State::downloading(340'123'456, 1'117'320'736, 125)); }},
    {"setup-downloading-99",
     [](AppState&, ModelManager& m) { m.setState(ModelManager::State::downloading(1'110'000'000, 1'117'320'736, 2)); }},
    {"setup-copying",
     [](AppState&, ModelManager& m) {
       auto state = ModelManager::State::downloading(500'000'000, 1'117'320'736, -1);
       state.message = QStringLiteral("Copying the model file\u2026");
       m.setState(state);
     }},
    {"setup-stopped",
     [](AppState&, ModelManager& m) { m.setState(ModelManager::State::idle().keeping(340'123'456, 1'117'320'736)); }},
    {"setup-failed",
     [](AppState&, ModelManager& m) {
       m.setState(
           ModelManager::State::failed(
               QStringLiteral(
                   "The model could not be downloaded: the server at huggingface.co did not answer within 60 seconds. "
                   "Check the network connection and try again."))
               .keeping(340'123'456, 1'117'320'736));
     }},
    {"main-empty", [](AppState&, ModelManager& m) { ready(m); }},
    {"main-spaces",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(QStringLiteral("   \n  "));
       s.setSourceLabel(QStringLiteral("Typed text"));
     }},
    {"main-source",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
     }},
    {"main-working",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
       s.setIsWorking(true);
       s.setStatus(QStringLiteral("Loading model…"));
     }},
    {"main-streaming",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
       s.setIsWorking(true);
       s.setStatus(QStringLiteral("Summarizing…"));
       s.setOutput(sampleOutput.left(90));
     }},
    {"main-reading",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
       s.setIsWorking(true);
       s.setStatus(QStringLiteral("Reading part 3 of 10… 40 %"));
     }},
    {"main-output-sampled",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("annual-report.pdf"));
       s.setOutput(sampleOutput);
       s.setCoverage(QStringLiteral("The summary covers 10 sampled parts of 25."));
     }},
    {"main-output",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("meeting-notes.txt"));
       s.setLength(2.0);
       s.setMode(Brevio::SummaryMode::actions);
       s.setOutput(sampleOutput);
     }},
    {"main-error-over-output",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
       s.setOutput(sampleOutput);
       s.setErrorMessage(QStringLiteral("The daily note could not be written: permission denied."));
     }},
    {"main-toast",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
       s.setOutput(sampleOutput);
       s.setToast(QStringLiteral("Clipboard replaced"));
     }},
    {"main-stopped",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
       s.setNotice(QStringLiteral("Stopped."));
     }},
    {"main-shortened",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
       s.setOutput(sampleOutput.left(90));
       s.setOutputShortened(true);
     }},
    {"main-note-added",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
       s.setOutput(sampleOutput);
       s.flash(QStringLiteral("Added to 2026-12-21.md"), true);
     }},
    {"tab-document",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setTab(AppState::Tab::document);
     }},
    {"tab-document-targeted",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setTab(AppState::Tab::document);
     },
     dragFileOver},
    {"tab-web-empty",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setTab(AppState::Tab::web);
     }},
    {"tab-web-address",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setTab(AppState::Tab::web);
       s.setUrlString(QStringLiteral("https://example.com/articles/quarterly-planning"));
     }},
    {"tab-web-scheme",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setTab(AppState::Tab::web);
       s.setUrlString(QStringLiteral("192.168.1.20:8080/notes.html"));
       s.setSchemeNote(AppState::schemeNoteFor(QStringLiteral("http")));
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("192.168.1.20:8080/notes.html"));
     }},
    {"tab-capture",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setTab(AppState::Tab::capture);
     }},
    {"capture-area-hint",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setTab(AppState::Tab::capture);
       s.setIsWorking(true);
       s.setStatus(ScreenGrab::areaHint());
     }},
    {"focus-ring",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setSourceText(sampleSource);
       s.setSourceLabel(QStringLiteral("Clipboard"));
     },
     [](QQuickWindow* window) { ViewHarness::find(window, QStringLiteral("stylePicker"))->forceActiveFocus(); }},
    {"tab-capture-working",
     [](AppState& s, ModelManager& m) {
       ready(m);
       s.setTab(AppState::Tab::capture);
       s.setIsWorking(true);
       s.setStatus(QStringLiteral("Capturing…"));
     }},
};

}  // namespace

int main(int argc, char** argv) {
  ViewHarness::configureBeforeApplication();
  QGuiApplication app(argc, argv);
  ViewHarness::setUp();
  ViewHarness::stopAnimations();
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);
  QTextStream err(stderr);
  int failures = 0;
  for (const bool dark : {false, true}) {
    const QString folder = out + (dark ? QStringLiteral("/dark") : QStringLiteral("/light"));
    QDir().mkpath(folder);
    Theme::apply(dark);
    for (const Shot& shot : shots) {
      ViewHarness::resetAppState();
      ViewHarness::models().setState(ModelManager::State::idle());
      shot.set(ViewHarness::state(), ViewHarness::models());
      auto window = ViewHarness::createPopover();
      if (!window) {
        err << "could not load the popover for " << shot.name << "\n";
        ++failures;
        continue;
      }
      if (shot.after) shot.after(window.get());
      QTest::qWait(100);
      const QImage image = window->grabWindow();
      const QString path = folder + u'/' + shot.name + QStringLiteral(".png");
      if (image.isNull() || !image.save(path)) {
        err << "could not write " << path << "\n";
        ++failures;
        continue;
      }
      QTextStream(stdout) << path << "\n";
    }
  }
  ViewHarness::resetAppState();
  return failures == 0 ? 0 : 1;
}
