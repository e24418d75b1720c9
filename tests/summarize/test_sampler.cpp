// The engine's sampler against llama.cpp's own chain of the same settings run
// over the whole vocabulary: the same token at every draw, for logits of every
// shape a model gives and some no model should. One wrong draw also shifts the
// random state, so every later draw of the case differs too.
#include <llama.h>

#include <QTest>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "summarize/Sampler.h"

namespace {
constexpr int32_t qwenVocabulary = 151936;

using Logits = std::vector<float>;
using Make = Logits (*)(std::mt19937& random, int32_t size);

Logits normal(std::mt19937& random, int32_t size) {
  std::normal_distribution<float> d(0.0f, 3.0f);
  Logits v(static_cast<size_t>(size));
  for (float& x : v) x = d(random);
  return v;
}

// Few distinct values: ties everywhere, also across the 40th place.
Logits ties(std::mt19937& random, int32_t size) {
  std::uniform_int_distribution<int> d(0, 3);
  Logits v(static_cast<size_t>(size));
  for (float& x : v) x = static_cast<float>(d(random));
  return v;
}

Logits allEqual(std::mt19937&, int32_t size) { return Logits(static_cast<size_t>(size), 0.5f); }

// Rising: every later value beats the 40 kept so far, the filter's worst case.
Logits rising(std::mt19937& random, int32_t size) {
  Logits v = normal(random, size);
  std::sort(v.begin(), v.end());
  return v;
}

Logits falling(std::mt19937& random, int32_t size) {
  Logits v = rising(random, size);
  std::reverse(v.begin(), v.end());
  return v;
}

// One clear winner over a flat field, as the test models answer.
Logits peaked(std::mt19937& random, int32_t size) {
  Logits v(static_cast<size_t>(size), 0.0f);
  v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(random)] = 30.0f;
  return v;
}

// Most tokens ruled out (-inf), a few left, some of them in the first 40.
Logits mostlyRuledOut(std::mt19937& random, int32_t size) {
  Logits v(static_cast<size_t>(size), -std::numeric_limits<float>::infinity());
  std::uniform_int_distribution<size_t> at(0, v.size() - 1);
  for (int i = 0; i < 25; ++i) v[at(random)] = static_cast<float>(i % 7);
  v[3] = 2.0f;
  return v;
}

// NaNs from a broken model, among the first 40 and beyond them.
Logits withNaN(std::mt19937& random, int32_t size) {
  Logits v = normal(random, size);
  std::uniform_int_distribution<size_t> at(0, v.size() - 1);
  for (int i = 0; i < 50; ++i) v[at(random)] = std::numeric_limits<float>::quiet_NaN();
  v[7] = std::numeric_limits<float>::quiet_NaN();
  return v;
}

Logits nanBeyondTheHead(std::mt19937& random, int32_t size) {
  Logits v = normal(random, size);
  for (size_t i = 40; i < v.size(); i += 97) v[i] = std::numeric_limits<float>::quiet_NaN();
  return v;
}
}  // namespace

Q_DECLARE_METATYPE(Make)

class TestSampler : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sameTokensAsLlamaCppsChain_data() {
    QTest::addColumn<Make>("make");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("draws");
    QTest::newRow("normal, Qwen's vocabulary") << Make(normal) << qwenVocabulary << 300;
    QTest::newRow("ties") << Make(ties) << qwenVocabulary << 200;
    QTest::newRow("all equal") << Make(allEqual) << qwenVocabulary << 50;
    QTest::newRow("rising") << Make(rising) << qwenVocabulary << 20;
    QTest::newRow("falling") << Make(falling) << qwenVocabulary << 20;
    QTest::newRow("one clear winner") << Make(peaked) << qwenVocabulary << 100;
    QTest::newRow("mostly -inf") << Make(mostlyRuledOut) << qwenVocabulary << 100;
    QTest::newRow("NaN in the first 40") << Make(withNaN) << qwenVocabulary << 50;
    QTest::newRow("NaN beyond them") << Make(nanBeyondTheHead) << qwenVocabulary << 50;
    // Sizes around the 40 kept and the blocks of 16 the scan reads.
    for (int size : {1, 39, 40, 41, 56, 57, 1000, 32003}) {
      QTest::addRow("normal, %d tokens", size) << Make(normal) << size << 200;
      QTest::addRow("ties, %d tokens", size) << Make(ties) << size << 200;
    }
  }

  void sameTokensAsLlamaCppsChain() {
    QFETCH(Make, make);
    QFETCH(int, size);
    QFETCH(int, draws);
    std::mt19937 random(static_cast<unsigned>(size) * 7919u + static_cast<unsigned>(draws));
    Sampler ours;
    llama_sampler* theirs = Sampler::newChain();
    std::vector<llama_token_data> all(static_cast<size_t>(size));
    int distinct = 0;
    llama_token last = -1;
    for (int draw = 0; draw < draws; ++draw) {
      const Logits logits = make(random, size);
      // What llama_sampler_sample does with a context's logits.
      for (int32_t id = 0; id < size; ++id) all[static_cast<size_t>(id)] = {id, logits[static_cast<size_t>(id)], 0.0f};
      llama_token_data_array array{all.data(), all.size(), -1, false};
      llama_sampler_apply(theirs, &array);
      QVERIFY(array.selected >= 0);
      const llama_token expected = array.data[array.selected].id;
      llama_sampler_accept(theirs, expected);
      const llama_token got = ours.next(logits.data(), size);
      if (got != expected)
        QFAIL(qPrintable(QStringLiteral("draw %1: token %2, llama.cpp's chain %3").arg(draw).arg(got).arg(expected)));
      if (expected != last) ++distinct;
      last = expected;
    }
    llama_sampler_free(theirs);
    // The draws are draws, not one token again and again (where chance can vary).
    if (size > 1 && make != Make(peaked) && make != Make(allEqual)) QVERIFY2(distinct > 1, "every draw the same token");
  }
};

QTEST_GUILESS_MAIN(TestSampler)
#include "test_sampler.moc"
