#pragma once

#include <QString>
#include <QtGlobal>

// The body of a download on its way to the model location. It is created in the
// destination's own folder, so the final move is a rename on one file system.
// Normally the file has no name at all (O_TMPFILE) and vanishes with the process
// however the process ends; on file systems without unnamed files it is a hidden
// named file, removed on every way out short of a crash.
// A kept file (openKept) has a fixed name and outlives the object, so an
// interrupted download can go on from where it stopped.
class PartFile {
 public:
  enum class Kind { unnamed, named };

  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  // A kept file is closed and stays; any other is removed unless moved into place.
  ~PartFile() {
    if (kept) close();
    else discard();
  }
  // Closes the file and removes it unless it was moved into place.
  void discard();
  // Closes the file, leaving it where it is.
  void close();

  // Creates the file in `dir`; false, with error(), when the folder can take no file.
  // `kind` is what to try first; unnamed falls back to named where unsupported.
  bool open(const QString& dir, Kind kind = Kind::unnamed);
  bool isUnnamed() const { return fd >= 0 && path.isEmpty(); }
  // Opens (or creates) the file `path` to go on appending to it, locked against
  // every other download: false, with error(), when it cannot be opened or another
  // process is writing it (then error() is empty).
  bool openKept(const QString& path);
  // Empties the file, to start it again from its first byte.
  bool truncate();
  // Appends; false, with error(), when the bytes could not all be written.
  bool write(const char* data, qint64 size);
  // The size on disk; -1 when its attributes cannot be read.
  qint64 size() const;
  // True when the file begins with these bytes.
  bool startsWith(const QByteArray& bytes) const;
  // The first `count` bytes (fewer in a shorter file).
  QByteArray head(qsizetype count) const;
  // Makes the file durable and moves it to `destination` in one rename, in place
  // of whatever is there; false, with error(), when the move fails.
  bool moveTo(const QString& destination);
  // The platform's description of the last failure.
  QString error() const { return lastError; }

 private:
  bool fail();
  int fd = -1;
  QString path;  // empty for an unnamed file
  bool moved = false;
  bool kept = false;
  QString lastError;
};
