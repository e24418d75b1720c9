// Reads a document as DocumentReader::read does, but from a process that has
// a controlling terminal (a pseudo-terminal nobody types into), as when the
// application is started from a shell. Prints the text or the error message.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QUrl>
#include <cstdio>

#include "core/AppError.h"
#include "sources/DocumentReader.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  // A new session, then the first terminal opened becomes its controlling one.
  if (::setsid() < 0) return 3;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 3;
  const int terminal = ::open(::ptsname(master), O_RDWR);
  if (terminal < 0) return 3;
  try {
    std::fputs(DocumentReader::read(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]))).toUtf8().constData(), stdout);
  } catch (const AppError& error) {
    std::fputs(error.message.toUtf8().constData(), stdout);
  }
  return 0;
}
