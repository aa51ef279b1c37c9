/*
 * Turns JSON text into the side records. Each public reader names its record type and goes through
 * read_text, which parses the text into a tree and lets Conv build the record from it.
 * OllamaEmbedReply has a Conv written by hand here, which must stay above the code that uses it.
 */
#include "model/side_records.hpp"

#include "model/json_read_detail.hpp"

namespace quillo {
namespace json_detail {

// Both members have defaults, so an object may leave out either and a short array is fine.
template <>
struct Conv<OllamaEmbedReply> {
  using Vectors = std::vector<std::vector<float>>;
  using Vector = std::optional<std::vector<float>>;
  template <class V>
  static OllamaEmbedReply read(const V& v) {
    OllamaEmbedReply r;
    if (v.kind() == Kind::Object) {
      std::unordered_set<std::string_view> names;
      v.each_member([&](std::string_view key, const V& val) {
        // The name is noted before it is compared, so a repeated key fails even when it is one
        // that is otherwise ignored.
        if (!names.insert(key).second) val.fail("duplicate field `" + utf8::echo(key) + "`");
        if (key == "embeddings") r.embeddings = Conv<Vectors>::read(val);
        else if (key == "embedding") r.embedding = Conv<Vector>::read(val);
      });
      return r;
    }
    if (v.kind() == Kind::Array) {
      // An array is read by position: [[[0.5]]] gives one embedding of one number and leaves
      // `embedding` empty. The length is checked last, so a fault in the first two elements is
      // reported before a surplus one.
      const std::size_t n = v.size();
      if (n > 0) r.embeddings = Conv<Vectors>::read(v.at(0));
      if (n > 1) r.embedding = Conv<Vector>::read(v.at(1));
      if (n > 2) v.fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
      return r;
    }
    invalid_type(v, "struct OllamaEmbedReply");
  }
};

namespace {

template <class T>
T read_text(std::string_view text) {
  const TextNode root = parse_text(text, DepthRule::SkipDeep);
  return Conv<T>::read(TextView(root));
}

}  // namespace
}  // namespace json_detail

std::vector<ExtractedAction> read_extracted_actions(std::string_view text) {
  return json_detail::read_text<std::vector<ExtractedAction>>(text);
}
OllamaEmbedReply read_embed_reply(std::string_view bytes) {
  return json_detail::read_text<OllamaEmbedReply>(bytes);
}
std::vector<TriageSuggestion> read_triage_suggestions(std::string_view text) {
  return json_detail::read_text<std::vector<TriageSuggestion>>(text);
}
PrioritizationResult read_prioritization_result(std::string_view text) {
  return json_detail::read_text<PrioritizationResult>(text);
}
std::vector<ConnectorAccount> read_connector_accounts(std::string_view bytes) {
  return json_detail::read_text<std::vector<ConnectorAccount>>(bytes);
}

}  // namespace quillo
