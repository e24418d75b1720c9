#pragma once

#include <QVariant>
#include <QtGlobal>
#include <atomic>
#include <chrono>

#include "core/CancelToken.h"

// What reading one PDF may cost: a deadline for its text and its renders, and a
// bound on the memory the read adds to the program. Poppler asks between the
// operators of a content stream whether to go on; a page stopped that way yields
// nothing, so the reader keeps the pages before it. Threads reading one document
// share its budget.
class PdfBudget {
 public:
  enum class Stop { none, cancelled, time, memory };
  static constexpr std::chrono::seconds readingTime{30};
  // Four times the file, within these: a page of text needs far less, a read
  // that passes them is no document a reader could use.
  static constexpr qint64 leastMemory = qint64(512) << 20;
  static constexpr qint64 mostMemory = qint64(1536) << 20;

  PdfBudget(CancelTokenPtr token, qint64 fileSize);
  // True once cancelled, past the deadline or past the memory bound; stays true.
  bool checkNow(bool memoryToo = true);
  // The same, looked at only now and then: Poppler asks every ten operators.
  bool exhausted();
  Stop stopped() const { return stop.load(std::memory_order_acquire); }
  std::chrono::milliseconds remaining() const;
  qint64 memoryBound() const { return bound; }

  // Poppler's abort query, with this budget as its closure.
  static bool query(const QVariant& closure);
  QVariant closure() { return QVariant::fromValue(static_cast<void*>(this)); }

 private:
  CancelTokenPtr token;
  std::chrono::steady_clock::time_point deadline;
  qint64 bound = 0;
  qint64 baseline = 0;
  std::atomic<Stop> stop = Stop::none;
};
