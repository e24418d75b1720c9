#include "summarize/Sampler.h"

#include <llama.h>

#include <algorithm>
#include <cmath>
#include <functional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// Whether any of the 16 values is greater than `floor` (never so for a NaN).
bool anyGreater(const float* values, float floor) {
#ifdef __SSE2__
  const __m128 f = _mm_set1_ps(floor);
  const __m128 a = _mm_cmpgt_ps(_mm_loadu_ps(values), f);
  const __m128 b = _mm_cmpgt_ps(_mm_loadu_ps(values + 4), f);
  const __m128 c = _mm_cmpgt_ps(_mm_loadu_ps(values + 8), f);
  const __m128 d = _mm_cmpgt_ps(_mm_loadu_ps(values + 12), f);
  return _mm_movemask_ps(_mm_or_ps(_mm_or_ps(a, b), _mm_or_ps(c, d))) != 0;
#else
  bool any = false;
  for (int j = 0; j < 16; ++j) any |= values[j] > floor;
  return any;
#endif
}
}  // namespace

llama_sampler* Sampler::newChain() {
  llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
  llama_sampler_chain_add(chain, llama_sampler_init_top_k(topK));
  llama_sampler_chain_add(chain, llama_sampler_init_top_p(topP, 1));
  llama_sampler_chain_add(chain, llama_sampler_init_temp(temperature));
  llama_sampler_chain_add(chain, llama_sampler_init_dist(seed));
  return chain;
}

Sampler::Sampler() : chain(newChain()) {}

Sampler::~Sampler() { llama_sampler_free(chain); }

int32_t Sampler::next(const float* logits, int32_t vocabularySize) {
  // The chain's top-k is std::partial_sort: it heaps the first k candidates,
  // then takes in, in order, each later one greater than the heap's least, and
  // does nothing with the others. Leaving out a candidate not greater than the
  // k-th largest value seen before it (that least) leaves its result as it was.
  const int32_t head = std::min(vocabularySize, topK);
  candidates.clear();
  for (int32_t id = 0; id < head; ++id) candidates.push_back({id, logits[id], 0.0f});
  best.assign(logits, logits + head);
  // A NaN among the first k has no place in an order: then the chain sees them all.
  const bool ordered = std::none_of(best.begin(), best.end(), [](float v) { return std::isnan(v); });
  if (!ordered) {
    for (int32_t id = head; id < vocabularySize; ++id) candidates.push_back({id, logits[id], 0.0f});
  } else if (head < vocabularySize) {
    std::make_heap(best.begin(), best.end(), std::greater<float>());
    float least = best.front();
    const auto take = [&](int32_t id) {
      candidates.push_back({id, logits[id], 0.0f});
      std::pop_heap(best.begin(), best.end(), std::greater<float>());
      best.back() = logits[id];
      std::push_heap(best.begin(), best.end(), std::greater<float>());
      least = best.front();
    };
    // Blocks of 16 first, compared four at a time: past the first few
    // thousand, hardly a block holds a candidate.
    constexpr int32_t block = 16;
    int32_t id = head;
    for (; id + block <= vocabularySize; id += block) {
      const float* values = logits + id;
      if (!anyGreater(values, least)) continue;
      for (int32_t j = 0; j < block; ++j)
        if (values[j] > least) take(id + j);
    }
    for (; id < vocabularySize; ++id)
      if (logits[id] > least) take(id);
  }
  llama_token_data_array array{candidates.data(), candidates.size(), -1, false};
  llama_sampler_apply(chain, &array);
  const llama_token token = array.data[array.selected].id;
  llama_sampler_accept(chain, token);
  return token;
}
