#include "summarize/NoteCache.h"

#include <sys/stat.h>

#include <QFile>

void NoteCache::dropOtherModels(const QString& model) {
  if (!entries.empty() && entries.front().first.model != model) entries.clear();
}

std::optional<QString> NoteCache::find(const Key& key) {
  std::lock_guard guard(lock);
  dropOtherModels(key.model);
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first == key) {
      entries.splice(entries.begin(), entries, it);
      return entries.front().second;
    }
  }
  return std::nullopt;
}

void NoteCache::store(const Key& key, const QString& note) {
  std::lock_guard guard(lock);
  dropOtherModels(key.model);
  entries.remove_if([&key](const auto& entry) { return entry.first == key; });
  entries.emplace_front(key, note);
  while (static_cast<qsizetype>(entries.size()) > capacity) entries.pop_back();
}

void NoteCache::clear() {
  std::lock_guard guard(lock);
  entries.clear();
}

qsizetype NoteCache::size() {
  std::lock_guard guard(lock);
  return static_cast<qsizetype>(entries.size());
}

QString NoteCache::modelIdentity(const QString& path) {
  // A new file in the old one's place (a download moved in, a copy) has
  // another inode or modification time even where its size is the same.
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return path;
  return QStringLiteral("%1|%2:%3|%4|%5.%6")
      .arg(path)
      .arg(st.st_dev)
      .arg(st.st_ino)
      .arg(st.st_size)
      .arg(st.st_mtim.tv_sec)
      .arg(st.st_mtim.tv_nsec);
}
