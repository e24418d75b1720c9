// Writes GGUF models for tests and benchmarks with ggml's gguf API, carrying
// the real Qwen2 tokenizer copied from llama.cpp's ggml-vocab-qwen2.gguf.
//
//   make_test_model VOCAB.gguf scripted NAME OUT.gguf OUT.txt [TEMPLATE.jinja | none]
//     A tiny qwen2 model whose next token depends only on the current one:
//     attention and feed-forward outputs are zero, so the residual stream is
//     the current token's embedding (one slot per scripted token), and the
//     untied output matrix gives each slot's chosen successor a dominant
//     logit. Under any sampler it answers the script NAME, whatever the
//     prompt; OUT.txt receives the exact answer text. The chat template is
//     the vocabulary's (Qwen2's), the given file's, or none at all.
//   make_test_model VOCAB.gguf timing OUT.gguf
//     Random weights in exactly the shape of Qwen2.5-1.5B-Instruct (F16; the
//     benchmark quantizes it to Q4_K_M with llama-quantize).
#include <ggml.h>
#include <gguf.h>
#include <llama.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "make_test_model: %s\n", message.c_str());
  std::exit(1);
}

struct Shape {
  int64_t vocab, embd, ff, layers, heads, headsKV;
  bool tied, biases;
};

// Tensor data is streamed after the metadata, so even the 3 GB timing model
// never sits in memory whole.
class Writer {
 public:
  Writer(const char* vocabPath, const Shape& s) : shape(s) {
    gguf_init_params params{true, nullptr};
    gguf_context* vocab = gguf_init_from_file(vocabPath, params);
    if (!vocab) fail(std::string("cannot read ") + vocabPath);
    out = gguf_init_empty();
    gguf_set_kv(out, vocab);  // every tokenizer.* key, plus general.* we overwrite
    gguf_free(vocab);
    gguf_set_val_str(out, "general.architecture", "qwen2");
    gguf_set_val_u32(out, "general.file_type", 1);  // mostly F16
    gguf_set_val_u32(out, "qwen2.block_count", static_cast<uint32_t>(s.layers));
    gguf_set_val_u32(out, "qwen2.context_length", 32768);
    gguf_set_val_u32(out, "qwen2.embedding_length", static_cast<uint32_t>(s.embd));
    gguf_set_val_u32(out, "qwen2.feed_forward_length", static_cast<uint32_t>(s.ff));
    gguf_set_val_u32(out, "qwen2.attention.head_count", static_cast<uint32_t>(s.heads));
    gguf_set_val_u32(out, "qwen2.attention.head_count_kv", static_cast<uint32_t>(s.headsKV));
    gguf_set_val_f32(out, "qwen2.rope.freq_base", 1000000.0f);
    gguf_set_val_f32(out, "qwen2.attention.layer_norm_rms_epsilon", 1e-6f);
    ggml_init_params gp{static_cast<size_t>(ggml_tensor_overhead() * 512), nullptr, true};
    meta = ggml_init(gp);
    const int64_t kv = s.embd / s.heads * s.headsKV;
    add("token_embd.weight", GGML_TYPE_F16, s.embd, s.vocab);
    add("output_norm.weight", GGML_TYPE_F32, s.embd);
    if (!s.tied) add("output.weight", GGML_TYPE_F16, s.embd, s.vocab);
    for (int64_t i = 0; i < s.layers; ++i) {
      const std::string b = "blk." + std::to_string(i) + ".";
      add(b + "attn_norm.weight", GGML_TYPE_F32, s.embd);
      add(b + "attn_q.weight", GGML_TYPE_F16, s.embd, s.embd);
      add(b + "attn_k.weight", GGML_TYPE_F16, s.embd, kv);
      add(b + "attn_v.weight", GGML_TYPE_F16, s.embd, kv);
      if (s.biases) {
        add(b + "attn_q.bias", GGML_TYPE_F32, s.embd);
        add(b + "attn_k.bias", GGML_TYPE_F32, kv);
        add(b + "attn_v.bias", GGML_TYPE_F32, kv);
      }
      add(b + "attn_output.weight", GGML_TYPE_F16, s.embd, s.embd);
      add(b + "ffn_norm.weight", GGML_TYPE_F32, s.embd);
      add(b + "ffn_gate.weight", GGML_TYPE_F16, s.embd, s.ff);
      add(b + "ffn_down.weight", GGML_TYPE_F16, s.ff, s.embd);
      add(b + "ffn_up.weight", GGML_TYPE_F16, s.embd, s.ff);
    }
  }
  void setTemplate(const std::string& text) {
    if (text.empty())
      gguf_remove_key(out, "tokenizer.chat_template");
    else
      gguf_set_val_str(out, "tokenizer.chat_template", text.c_str());
  }
  // Gives token `id` another text.
  void replaceToken(int64_t id, const std::string& text) {
    const int64_t key = gguf_find_key(out, "tokenizer.ggml.tokens");
    if (key < 0) fail("no token list");
    // Copies: setting the array frees the strings it had.
    std::vector<std::string> texts(gguf_get_arr_n(out, key));
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = gguf_get_arr_str(out, key, i);
    texts.at(static_cast<size_t>(id)) = text;
    std::vector<const char*> tokens;
    for (const std::string& t : texts) tokens.push_back(t.c_str());
    gguf_set_arr_str(out, "tokenizer.ggml.tokens", tokens.data(), tokens.size());
  }
  ~Writer() {
    gguf_free(out);
    ggml_free(meta);
  }

  // Writes every tensor in order; fill(name, row, values) gives one row (ne[0] floats).
  template <typename Fill>
  void write(const char* path, Fill fill) {
    FILE* f = std::fopen(path, "wb");
    if (!f) fail(std::string("cannot write ") + path);
    if (!gguf_write_to_file_ptr(out, f, true)) fail("cannot write metadata");
    const size_t alignment = gguf_get_alignment(out);
    std::vector<float> row;
    std::vector<ggml_fp16_t> half;
    for (ggml_tensor* t : tensors) {
      row.assign(static_cast<size_t>(t->ne[0]), 0.0f);
      for (int64_t r = 0; r < t->ne[1]; ++r) {
        fill(std::string(t->name), r, row);
        if (t->type == GGML_TYPE_F16) {
          half.resize(row.size());
          ggml_fp32_to_fp16_row(row.data(), half.data(), static_cast<int64_t>(row.size()));
          std::fwrite(half.data(), sizeof(ggml_fp16_t), half.size(), f);
        } else {
          std::fwrite(row.data(), sizeof(float), row.size(), f);
        }
      }
      const size_t bytes = ggml_nbytes(t);
      static const char zeros[64] = {};
      std::fwrite(zeros, 1, GGML_PAD(bytes, alignment) - bytes, f);
    }
    if (std::fclose(f) != 0) fail(std::string("cannot finish ") + path);
  }

 private:
  void add(const std::string& name, ggml_type type, int64_t ne0, int64_t ne1 = 1) {
    ggml_tensor* t = ne1 == 1 && type == GGML_TYPE_F32 ? ggml_new_tensor_1d(meta, type, ne0)
                                                       : ggml_new_tensor_2d(meta, type, ne0, ne1);
    ggml_set_name(t, name.c_str());
    gguf_add_tensor(out, t);
    tensors.push_back(t);
  }

  Shape shape;
  gguf_context* out = nullptr;
  ggml_context* meta = nullptr;
  std::vector<ggml_tensor*> tensors;
};

// The vocabulary, for turning answer texts into token ids and pieces.
struct Vocab {
  llama_model* model;
  const llama_vocab* vocab;
  explicit Vocab(const char* path) {
    llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    llama_model_params p = llama_model_default_params();
    p.vocab_only = true;
    model = llama_model_load_from_file(path, p);
    if (!model) fail(std::string("cannot load vocabulary ") + path);
    vocab = llama_model_get_vocab(model);
  }
  std::vector<llama_token> tokenize(const std::string& text, bool special) const {
    std::vector<llama_token> ids(text.size() + 16);
    const int n = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), ids.data(),
                                 static_cast<int32_t>(ids.size()), false, special);
    if (n < 0) fail("tokenize failed");
    ids.resize(static_cast<size_t>(n));
    return ids;
  }
  std::string piece(llama_token t) const {
    char buf[256];
    const int n = llama_token_to_piece(vocab, t, buf, sizeof buf, 0, false);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  // The token whose piece is exactly these bytes.
  llama_token byteToken(const std::string& bytes) const {
    for (llama_token t = 0; t < llama_vocab_n_tokens(vocab); ++t)
      if (!llama_vocab_is_control(vocab, t) && piece(t) == bytes) return t;
    fail("no token for the requested bytes");
  }
};

// A script: the tokens answered in order after the prompt's last token, and
// whether the last one loops back to the first instead of ending.
struct Script {
  std::vector<llama_token> tokens;
  bool loops = false;
  // A token given a text longer than the 256 bytes a piece usually takes.
  llama_token longToken = LLAMA_TOKEN_NULL;
  std::string longText;
};

Script makeScript(const Vocab& v, const std::string& name) {
  Script s;
  if (name == "answer") {
    // "é" arrives as two byte tokens, so its UTF-8 is split across them.
    const std::string text = "Local summaries stay on this machine, and caf";
    s.tokens = v.tokenize(text, false);
    s.tokens.push_back(v.byteToken("\xC3"));
    s.tokens.push_back(v.byteToken("\xA9"));
    for (llama_token t : v.tokenize(" notes arrive whole.", false)) s.tokens.push_back(t);
  } else if (name == "stray-byte") {
    // A lone continuation byte that can never become UTF-8, then more text.
    s.tokens = v.tokenize("Before", false);
    s.tokens.push_back(v.byteToken("\x80"));
    for (llama_token t : v.tokenize(" and after.", false)) s.tokens.push_back(t);
  } else if (name == "long-piece") {
    s.tokens = v.tokenize("Before", false);
    // The vocabulary's last ordinary token, which no script or prompt here uses.
    for (llama_token t = llama_vocab_n_tokens(v.vocab) - 1; t > 0; --t)
      if (llama_vocab_get_attr(v.vocab, t) == LLAMA_TOKEN_ATTR_NORMAL) {
        s.longToken = t;
        break;
      }
    for (int i = 0; i < 60; ++i) s.longText += "long" + std::to_string(i % 10);  // 300 bytes
    s.tokens.push_back(s.longToken);
    for (llama_token t : v.tokenize(" after.", false)) s.tokens.push_back(t);
  } else if (name == "eog-first") {
    // nothing: the prompt's last token leads straight to the end token
  } else if (name == "endless") {
    s.tokens = v.tokenize(" red green", false);
    if (s.tokens.size() != 2) fail("\" red green\" is not two tokens");
    s.loops = true;
  } else if (name == "bullets") {
    // Several Markdown lines; "\n\n" and ".\n" are tokens of their own, distinct from "\n".
    s.tokens = v.tokenize("- **Local** summaries stay on this machine.\n* Nothing is sent anywhere", false);
  } else {
    fail("unknown script " + name);
  }
  return s;
}

// The template argument: a file's text, "" for none, nullopt to keep the vocabulary's.
std::optional<std::string> templateText(const char* arg) {
  if (!arg) return std::nullopt;
  if (std::strcmp(arg, "none") == 0) return std::string();
  std::ifstream in(arg, std::ios::binary);
  if (!in) fail(std::string("cannot read ") + arg);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) fail(std::string("empty template ") + arg);
  return text;
}

int scripted(const char* vocabPath, const std::string& name, const char* outPath, const char* answerPath,
             const char* templateArg) {
  const Vocab v(vocabPath);
  // "slow" answers like "answer" but costs seconds for a long prompt, so a
  // test can stop or quit while the prompt is being evaluated.
  const bool slow = name == "slow";
  const Script script = makeScript(v, slow ? "answer" : name);
  // The chat prompt always ends with "<|im_start|>assistant\n"; its last token starts the script.
  const llama_token start = v.tokenize("<|im_start|>assistant\n", true).back();
  const llama_token end = v.tokenize("<|im_end|>", true).at(0);
  if (!llama_vocab_is_eog(v.vocab, end)) fail("<|im_end|> is not an end-of-generation token");

  // Slot 0 is the start token, slots 1.. the script, the last slot every other token.
  std::vector<llama_token> chain{start};
  chain.insert(chain.end(), script.tokens.begin(), script.tokens.end());
  std::set<llama_token> unique(chain.begin(), chain.end());
  if (unique.size() != chain.size()) fail("script " + name + " repeats a token; reword it");

  const int64_t embd = 64;
  if (static_cast<int64_t>(chain.size()) >= embd) fail("script too long");
  const int64_t fallback = embd - 1;
  std::map<llama_token, int64_t> slot;
  for (size_t i = 0; i < chain.size(); ++i) slot[chain[i]] = static_cast<int64_t>(i);
  // successor of each slot
  std::map<llama_token, std::vector<int64_t>> predecessors;  // token -> slots whose successor it is
  for (size_t i = 0; i < chain.size(); ++i) {
    llama_token next;
    if (i + 1 < chain.size())
      next = chain[i + 1];
    else
      next = script.loops ? chain.at(1) : end;
    predecessors[next].push_back(static_cast<int64_t>(i));
  }
  predecessors[end].push_back(fallback);

  const Shape shape{llama_vocab_n_tokens(v.vocab), embd, slow ? 8192 : 64, slow ? 8 : 1, 4, 2, false, false};
  Writer writer(vocabPath, shape);
  if (const auto text = templateText(templateArg)) writer.setTemplate(*text);
  if (script.longToken != LLAMA_TOKEN_NULL) writer.replaceToken(script.longToken, script.longText);
  writer.write(outPath, [&](const std::string& tensor, int64_t row, std::vector<float>& values) {
    std::fill(values.begin(), values.end(), 0.0f);
    if (tensor == "token_embd.weight") {
      const auto it = slot.find(static_cast<llama_token>(row));
      values[static_cast<size_t>(it == slot.end() ? fallback : it->second)] = 1.0f;
    } else if (tensor == "output.weight") {
      // After the final RMS norm a one-hot embedding has height sqrt(64) = 8, so
      // 4 gives a logit of 32 against 0 for every other token: certain even at
      // temperature 0.3 with top-k and top-p.
      const auto it = predecessors.find(static_cast<llama_token>(row));
      if (it != predecessors.end())
        for (int64_t s : it->second) values[static_cast<size_t>(s)] = 4.0f;
    } else if (tensor.find("norm.weight") != std::string::npos) {
      std::fill(values.begin(), values.end(), 1.0f);
    }
    // attention and feed-forward weights stay zero
  });

  std::string answer;
  for (llama_token t : script.tokens) answer += t == script.longToken ? script.longText : v.piece(t);
  if (name == "stray-byte") answer = "Before and after.";  // the stray byte never reaches the text
  if (script.loops) answer = "";                           // depends on the budget; tests compute it from the cycle
  std::ofstream(answerPath, std::ios::binary) << answer;
  llama_model_free(v.model);
  return 0;
}

int timing(const char* vocabPath, const char* outPath) {
  const Shape shape{151936, 1536, 8960, 28, 12, 2, true, true};
  Writer writer(vocabPath, shape);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  writer.write(outPath, [&](const std::string& tensor, int64_t, std::vector<float>& values) {
    if (tensor.find("norm.weight") != std::string::npos) {
      std::fill(values.begin(), values.end(), 1.0f);
      return;
    }
    for (float& x : values) {  // xorshift: uniform in [-0.04, 0.04)
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      x = (static_cast<float>(state >> 40) / 16777216.0f - 0.5f) * 0.08f;
    }
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 6 || argc == 7) && std::strcmp(argv[2], "scripted") == 0)
    return scripted(argv[1], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : nullptr);
  if (argc == 4 && std::strcmp(argv[2], "timing") == 0) return timing(argv[1], argv[3]);
  std::fprintf(stderr,
               "usage: make_test_model VOCAB scripted NAME OUT.gguf OUT.txt [TEMPLATE|none] | VOCAB timing OUT.gguf\n");
  return 2;
}
