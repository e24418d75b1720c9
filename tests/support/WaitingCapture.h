#pragma once

#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMetaType>
#include <QTemporaryDir>
#include <QTest>

#include "TestApp.h"
#include "platform/CaptureRun.h"
#include "sources/ScreenGrab.h"
#include "state/AppState.h"

// On the graph of the test (theApp). An area pick whose tool is a stand-in named `tool` that waits for ever, as an area
// picker does when another screenshot took the screen from it. Each case starts the pick
// through the state object, ends it one way, and checks that the tool is gone, the
// "selecting area" state is off and the window's buttons are free again.
class WaitingCapture {
 public:
  enum class Ending { stop, newRequest, quit, deadline };

  // `picker`: the stand-in is the desktop's area picker, found first on the search path
  // (the desktop picks before it captures), not the capture program.
  explicit WaitingCapture(const QString& tool, bool picker = false) : picker(picker) {
    stub = dir.filePath(tool);
    pidFile = dir.filePath(QStringLiteral("pid"));
    QFile script(stub);
    if (!script.open(QIODevice::WriteOnly)) return;
    script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(pidFile).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  static bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

  // The stand-in's process id once it runs (it replaced the last one's), 0 if it never did.
  qint64 waitForTool(qint64 previous = 0) {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
      QFile file(pidFile);
      if (file.open(QIODevice::ReadOnly)) {
        const qint64 pid = file.readAll().trimmed().toLongLong();
        if (pid > 0 && pid != previous && alive(pid)) return pid;
      }
      QTest::qWait(20);
    }
    return 0;
  }

  // Runs one case; an empty text when all went as it should, else what did not.
  QString run(Ending ending) {
    struct SearchPath {
      QByteArray kept = qgetenv("PATH");
      ~SearchPath() { qputenv("PATH", kept); }
    } searchPath;
    if (picker) qputenv("PATH", QByteArray(dir.path().toUtf8() + ':' + searchPath.kept));
    QFile::remove(pidFile);
    QString fault;
    {
      // Jobs of its own: Quit ends them for good.
      CaptureStandIn standIn(picker ? QString() : stub);
      Jobs& jobs = standIn.jobs;
      AppState state(*standIn.desktop, theApp->models, theApp->engine, jobs);
      state.setSourceText(QStringLiteral("Earlier text"));
      if (ending == Ending::deadline) CaptureRun::setAreaDeadlineForTesting(800);
      state.capture(ScreenGrab::Kind::selection);
      const qint64 pid = waitForTool();
      if (!pid) return QStringLiteral("the tool never ran");
      if (!ScreenGrab::isSelectingArea()) fault = QStringLiteral("not selecting an area while the tool runs");
      qint64 second = 0;
      switch (ending) {
        case Ending::stop:
          state.stop();
          if (state.isWorking()) fault = QStringLiteral("still working after Stop");
          break;
        case Ending::newRequest:
          state.capture(ScreenGrab::Kind::selection);
          second = waitForTool(pid);
          if (!second) fault = QStringLiteral("the new request's tool never ran");
          break;
        case Ending::quit:
          jobs.shutDown();  // returns once the read has ended
          if (alive(pid)) fault = QStringLiteral("the tool outlived Quit");
          break;
        case Ending::deadline:
          break;
      }
      const QDeadlineTimer deadline(ending == Ending::deadline ? 10000 : 3000);
      while (alive(pid) && !deadline.hasExpired()) QTest::qWait(20);
      if (alive(pid)) fault = QStringLiteral("the tool still runs");
      if (ending == Ending::deadline) {
        const QDeadlineTimer shown(5000);
        while (state.errorMessage() != CaptureRun::deadlineMessage() && !shown.hasExpired()) QTest::qWait(20);
        if (state.errorMessage() != CaptureRun::deadlineMessage())
          fault = QStringLiteral("after the deadline the window shows ") + state.errorMessage();
        if (state.isWorking()) fault = QStringLiteral("still working after the deadline");
      }
      if (second) {
        if (!ScreenGrab::isSelectingArea()) fault = QStringLiteral("the new request's pick is not on");
        state.stop();
        while (alive(second) && !deadline.hasExpired()) QTest::qWait(20);
        if (alive(second)) fault = QStringLiteral("the new request's tool still runs after Stop");
      }
      QTest::qWait(200);  // a dropped result would arrive meanwhile
      if (ScreenGrab::isSelectingArea()) fault = QStringLiteral("still selecting an area");
      if (state.sourceText() != u"Earlier text") fault = QStringLiteral("the earlier text was replaced");
      if (ending != Ending::deadline && !state.errorMessage().isEmpty())
        fault = QStringLiteral("an ended pick shows ") + state.errorMessage();
    }
    CaptureRun::setAreaDeadlineForTesting(0);
    return fault;
  }

 private:
  QTemporaryDir dir;
  QString stub, pidFile;
  bool picker;
};
Q_DECLARE_METATYPE(WaitingCapture::Ending)
