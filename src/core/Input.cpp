#include "core/Input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <uchardet.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <memory>

namespace Input {

QString notRegularMessage(const QString& name) { return name + QStringLiteral(" is not a regular file."); }

QString tooLargeMessage(const QString& name, const QString& what, qint64 limit) {
  return QStringLiteral("%1 is too large: Brevio reads %2 of up to %3 MiB.").arg(name, what).arg(limit >> 20);
}

File File::open(const QString& path, bool folderAllowed) { return openEncoded(QFile::encodeName(path), folderAllowed); }

File File::openEncoded(const QByteArray& path, bool folderAllowed) {
  File file;
  struct stat info {};
  if (path.isEmpty() || ::stat(path.constData(), &info) != 0) {
    file.failure = path.isEmpty() ? ENOENT : errno;
    file.state = (path.isEmpty() || errno == ENOENT || errno == ENOTDIR) ? Status::missing : Status::unreadable;
    return file;
  }
  const bool folder = S_ISDIR(info.st_mode);
  if (!S_ISREG(info.st_mode) && !folder) {
    file.state = Status::notRegular;
    return file;
  }
  if (folder && !folderAllowed) {
    file.failure = EISDIR;
    file.state = Status::unreadable;
    return file;
  }
  // Non-blocking, so a pipe put in the file's place meanwhile cannot hold the open.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    file.failure = errno;
    file.state = Status::unreadable;
    return file;
  }
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || (folderAllowed && S_ISDIR(info.st_mode)))) {
    ::close(fd);
    file.failure = S_ISDIR(info.st_mode) ? EISDIR : EIO;
    file.state = (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) ? Status::unreadable : Status::notRegular;
    return file;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.state = Status::ok;
  file.folder = S_ISDIR(info.st_mode);
  file.bytes = qint64(info.st_size);
  return file;
}

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    state = other.state;
    folder = other.folder;
    bytes = other.bytes;
    failure = other.failure;
  }
  return *this;
}

File::~File() {
  if (fd >= 0) ::close(fd);
}

QString File::failureMessage(const QString& name) const {
  if (state == Status::notRegular) return notRegularMessage(name);
  if (state != Status::unreadable) return {};
  switch (failure) {
    case EISDIR:
      return name + QStringLiteral(" is a folder, not a file.");
    case ELOOP:
      return name + QStringLiteral(" is a symbolic link that leads back to itself.");
    case ENAMETOOLONG:
      return QStringLiteral("The file's path is too long.");
    case EACCES:
    case EPERM:
      return QStringLiteral("Brevio is not allowed to read %1.").arg(name);
    default:
      return {};
  }
}

QString File::procPath() const { return QStringLiteral("/proc/self/fd/%1").arg(fd); }

namespace {

// Reads into `buffer` from `have` on, growing it up to `limit` + 1 bytes; false on a read error.
bool readInto(int fd, QByteArray& buffer, qint64 limit) {
  qint64 have = 0;
  for (;;) {
    if (have == buffer.size()) {
      if (have > limit) break;
      buffer.resize(qMin<qint64>(limit + 1, qMax<qint64>(have * 2, 64 << 10)));
    }
    const ssize_t got = ::read(fd, buffer.data() + have, size_t(buffer.size() - have));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    have += got;
  }
  buffer.resize(have);
  return true;
}

}  // namespace

std::optional<QByteArray> File::readAll(qint64 limit, bool* tooLarge) {
  *tooLarge = false;
  if (fd < 0 || folder) return std::nullopt;
  if (bytes > limit) {
    *tooLarge = true;
    return std::nullopt;
  }
  QByteArray buffer;
  // The size as opened and one byte more, so a file that grows is noticed without a copy.
  buffer.resize(bytes + 1);
  if (!readInto(fd, buffer, limit)) return std::nullopt;
  if (buffer.size() > limit) {
    *tooLarge = true;
    return std::nullopt;
  }
  return buffer;
}

std::optional<QByteArray> readStream(int fd, qint64 limit, bool* tooLarge) {
  *tooLarge = false;
  QByteArray buffer;
  if (!readInto(fd, buffer, limit)) return std::nullopt;
  if (buffer.size() > limit) {
    *tooLarge = true;
    return std::nullopt;
  }
  return buffer;
}

QByteArray detectedEncoding(QByteArrayView bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                          uchardet_delete);
  if (!detector) return {};
  // The detector settles long before this; the rest of a large file would only cost time.
  const QByteArrayView sample = bytes.first(std::min<qsizetype>(bytes.size(), qsizetype(1) << 20));
  if (uchardet_handle_data(detector.get(), sample.data(), size_t(sample.size())) != 0) return {};
  uchardet_data_end(detector.get());
  const QByteArray name(uchardet_get_charset(detector.get()));
  // Bare Latin-1 is what the detector says when it knows nothing better; the text
  // is then nearly always Windows-1252 (its quotes, dashes and euro sign).
  if (name.isEmpty() || name.compare("ISO-8859-1", Qt::CaseInsensitive) == 0 ||
      name.compare("ASCII", Qt::CaseInsensitive) == 0 || name.startsWith("UTF"))
    return "windows-1252";
  return name;
}

QString decodeLegacy(QByteArrayView bytes) {
  QStringDecoder decoder(detectedEncoding(bytes).constData(), QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) decoder = QStringDecoder("windows-1252", QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) return QString::fromLatin1(bytes);
  return decoder.decode(bytes);
}

QString decodeText(QByteArray&& bytes) {
  const QByteArrayView view(bytes);
  QString text;
  // UTF-32 first: its little-endian mark begins with UTF-16's.
  if (view.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) || view.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
    QStringDecoder utf32(view.startsWith("\xFF") ? QStringDecoder::Utf32LE : QStringDecoder::Utf32BE);
    text = utf32(view.sliced(4));
  } else if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
    QStringDecoder utf16(view.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    text = utf16(view.sliced(2));
  } else {
    const QByteArrayView body = view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view;
    // Checked first, so the text is made once, in its final form.
    text = body.isValidUtf8() ? QString::fromUtf8(body) : decodeLegacy(body);
  }
  bytes = QByteArray();
  return text;
}

bool looksBinary(QByteArrayView bytes) {
  if (bytes.isValidUtf8()) return false;
  // Text in any single- or double-byte encoding has next to no control characters
  // besides tabs, line ends, form feeds and escapes; compressed or random bytes have
  // about one in ten.
  const QByteArrayView sample = bytes.first(std::min<qsizetype>(bytes.size(), 65536));
  qsizetype control = 0;
  for (const char c : sample) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1B) ++control;
  }
  return control * 100 > sample.size();
}

}  // namespace Input
