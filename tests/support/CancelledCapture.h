#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "TestDesktop.h"
#include "core/AppError.h"
#include "platform/Desktop.h"
#include "sources/ScreenGrab.h"

// An area capture whose tool is a stand-in named `tool` that writes no picture, as a
// capture tool does when the user presses Escape. Gives the message the capture ended
// with and the arguments the tool was given, one per line.
struct CancelledCapture {
  QString message;
  QStringList arguments;

  static CancelledCapture run(const QString& tool) {
    CancelledCapture result;
    QTemporaryDir dir;
    const QString stub = dir.filePath(tool);
    const QString log = dir.filePath(QStringLiteral("arguments"));
    QFile script(stub);
    if (!script.open(QIODevice::WriteOnly)) return result;
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    CaptureStandIn standIn(stub);
    try {
      ScreenGrab::captureText(standIn.capture(), ScreenGrab::Kind::selection);
    } catch (const AppError& e) {
      result.message = e.message;
    }
    QFile arguments(log);
    if (arguments.open(QIODevice::ReadOnly))
      result.arguments = QString::fromUtf8(arguments.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return result;
  }
};
