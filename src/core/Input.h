#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Reading outside input within fixed bounds: files are opened without anything
// that could block (a pipe, a device), read only up to a limit, and bytes become
// text by one rule everywhere.
namespace Input {

// Far above any real document; the summary samples at most ten sections, so a
// longer text would gain nothing.
constexpr qint64 textLimit = qint64(32) << 20;   // plain text, standard input, a web page, a DOCX's XML
constexpr qint64 fileLimit = qint64(256) << 20;  // a document file on disk: PDF, DOCX, RTF, image

// "NAME is not a regular file." — for pipes, devices and sockets.
QString notRegularMessage(const QString& name);
// "NAME is too large: Brevio reads WHAT of up to N MB."
QString tooLargeMessage(const QString& name, const QString& what, qint64 limit);

// An open file descriptor, closed with the object.
class File {
 public:
  enum class Status { ok, missing, notRegular, unreadable };

  // Opens `path` for reading. A pipe, device or socket is refused without being
  // opened (and a swap between the check and the open is caught on the descriptor);
  // a folder is opened only when `folderAllowed`.
  static File open(const QString& path, bool folderAllowed = false);
  // The same for a name given as raw bytes (a file name that is not UTF-8).
  static File openEncoded(const QByteArray& path, bool folderAllowed = false);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  Status status() const { return state; }
  // Why the open failed (an errno value: EISDIR for a folder refused, ELOOP,
  // ENAMETOOLONG, EACCES, ...); 0 when open.
  int error() const { return failure; }
  // The message for a file that did not open, naming `name`: a folder, a loop of
  // links, a path too long, no permission; empty for a missing file and an open one.
  QString failureMessage(const QString& name) const;
  bool isOpen() const { return fd >= 0; }
  bool isFolder() const { return folder; }
  int descriptor() const { return fd; }
  // The size when opened.
  qint64 size() const { return bytes; }
  // "/proc/self/fd/N": the open file under a name of plain ASCII.
  QString procPath() const;

  // The whole file, or nothing when it holds more than `limit` bytes (`*tooLarge`
  // set) or a read fails. Allocates once when the size is known.
  std::optional<QByteArray> readAll(qint64 limit, bool* tooLarge);

 private:
  int fd = -1;
  Status state = Status::missing;
  bool folder = false;
  qint64 bytes = 0;
  int failure = 0;
};

// Up to `limit` bytes of a descriptor that is not a regular file (standard input);
// nothing when more arrive (`*tooLarge` set) or a read fails.
std::optional<QByteArray> readStream(int fd, qint64 limit, bool* tooLarge);

// Bytes as text, one rule for every source: a UTF-32 byte-order mark means UTF-32,
// a UTF-16 one UTF-16; a UTF-8 one is dropped; valid UTF-8 is UTF-8; anything else
// is in the encoding the detector (uchardet) names, Windows-1252 where it finds
// nothing better. Consumes `bytes` so no third copy is held.
QString decodeText(QByteArray&& bytes);

// The encoding uchardet finds for bytes that are not UTF-8 ("SHIFT_JIS",
// "WINDOWS-1250", …), "windows-1252" where it finds nothing better.
QByteArray detectedEncoding(QByteArrayView bytes);

// True for bytes that are no text in any encoding: not UTF-8 and more than one
// in a hundred control characters (compressed data, random bytes).
bool looksBinary(QByteArrayView bytes);

}  // namespace Input
