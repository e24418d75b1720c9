#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/CancelToken.h"

// Running a desktop's capture program (maim, grim, slurp, gnome-screenshot, spectacle) to
// its end, on the capturing thread. The request that started it may end it: Stop, a new
// request and Quit cancel its token, and the program is stopped within a moment, so no
// picker is left waiting on the screen. A program that crashes or ends with a status no
// capture tool uses is a failure that names it, never a cancelled capture.
namespace CaptureRun {

enum class Wait {
  bounded,  // a capture that needs nobody: stopped after 30 seconds
  forUser,  // an area the user picks: stopped at the area deadline
};

struct Options {
  Wait wait = Wait::bounded;
  const CancelToken* cancel = nullptr;
  // Standard output, when the caller wants it (slurp prints the picked area).
  QByteArray* output = nullptr;
};

// False when the token ended the program first. Throws AppError when the program cannot
// be started, crashed, ended with a status other than 0 or 1 (what capture tools answer
// for done and cancelled), or took past the area deadline; a bounded program that takes
// too long is stopped and true returned (its missing picture says the rest).
bool run(const QString& program, const QStringList& arguments, const Options& options);

// How long the user may take to pick an area: two minutes.
int areaDeadlineMs();
// For tests: another deadline (0 restores the default).
void setAreaDeadlineForTesting(int ms);

// The words for a capture program that failed.
QString crashedMessage(const QString& program);
QString statusMessage(const QString& program, int status);
QString deadlineMessage();

}  // namespace CaptureRun
