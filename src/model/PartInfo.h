#pragma once

#include <QString>
#include <QtGlobal>

// What a kept part file is a part of: the address it came from, the server's
// validator for it (ETag or Last-Modified) and the whole size (0: not known).
// Kept beside the part, so a later run can ask for the rest.
struct PartInfo {
  QString url;
  QString validator;
  qint64 total = 0;

  // An empty PartInfo when the file is missing or unreadable.
  static PartInfo read(const QString& path);
  // Replaces the file in one rename; a failure only loses the chance to go on later.
  void write(const QString& path) const;
};
