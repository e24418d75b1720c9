#pragma once

#include <QString>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

// The section notes of the current long text, so that another style or
// length, a re-run or the hot key on the same text runs only the final pass.
// A note answers one exact request (the model file, the engine's settings,
// the section's whole request and budget) and no other. Thread-safe: a
// cancelled run and the run that superseded it may meet here.
class NoteCache {
 public:
  struct Key {
    QString model;     // modelIdentity() of the model file
    QString settings;  // LlamaEngine::settings()
    QString request;   // system message, user message and answer budget
    bool operator==(const Key&) const = default;
  };
  static constexpr qsizetype capacity = 10;

  std::optional<QString> find(const Key& key);
  // Keeps the `capacity` most recently used notes; notes of another model file go at once.
  void store(const Key& key, const QString& note);
  void clear();
  qsizetype size();

  // The file's path, size and modification time: a model replaced at the same
  // path (a new download, another file copied in) is another model.
  static QString modelIdentity(const QString& path);

 private:
  void dropOtherModels(const QString& model);
  std::mutex lock;
  std::list<std::pair<Key, QString>> entries;  // the most recently used first
};
