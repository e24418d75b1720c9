#pragma once

#include <cstdint>
#include <vector>

struct llama_sampler;
struct llama_token_data;

// The engine's choice of each next token: llama.cpp's chain of top-k 40,
// top-p 0.9, temperature 0.3 and a seeded draw, fed only the candidates that
// can reach the top 40 rather than the whole vocabulary. The chain's top-k
// sorts those exactly as it would sort all 151,936, so every token is the one
// llama_sampler_sample would pick. Building and sorting the whole vocabulary
// took about 0.35 ms a token on one core while the other threads waited; the
// few candidates take about 0.1.
class Sampler {
 public:
  static constexpr int32_t topK = 40;
  static constexpr float topP = 0.9f;
  static constexpr float temperature = 0.3f;
  static constexpr uint32_t seed = 1234;

  Sampler();
  ~Sampler();
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  // The next token from one position's logits over the whole vocabulary.
  int32_t next(const float* logits, int32_t vocabularySize);

  // llama.cpp's own chain of the same settings, for comparing with it.
  static llama_sampler* newChain();

 private:
  llama_sampler* chain;
  std::vector<llama_token_data> candidates;
  std::vector<float> best;  // the top-k values seen so far, smallest first (a heap)
};
