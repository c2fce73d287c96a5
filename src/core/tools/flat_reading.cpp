#include "tools/flat_reading.hpp"

#include <tuple>

#include "kirv/parser.hpp"

namespace kirv {
namespace {

// Notes the keys of the scalars stored at the top level, and whether
// anything else was stored. Nothing is built: containers are handed out as
// null, so once the reading is known not to be flat the rest of the parse
// only runs through.
class TopLevelKeys final : public TreeSink {
 public:
  explicit TopLevelKeys(std::size_t expected) { keys_.reserve(expected); }

  bool flat() const { return flat_; }
  const std::vector<std::string_view>& keys() const { return keys_; }

  Handle root() override { return this; }
  void set(Handle object, std::string_view key, const Scalar&) override {
    if (object == this) {
      keys_.push_back(key);
    } else {
      flat_ = false;
    }
  }
  void set_text(Handle, std::string_view, std::string) override { flat_ = false; }
  Handle set_object(Handle, std::string_view) override { return nested(); }
  void set_array(Handle, std::string_view) override { flat_ = false; }
  Handle array_for_append(Handle, std::string_view) override { return nested(); }
  std::size_t array_size(Handle) override { return 0; }
  void append(Handle, const Scalar&) override { flat_ = false; }
  Handle append_object(Handle) override { return nested(); }
  Handle element_object(Handle, std::string_view, std::size_t) override { return nested(); }

 private:
  Handle nested() {
    flat_ = false;
    return nullptr;
  }

  std::vector<std::string_view> keys_;
  bool flat_ = true;
};

bool same_views(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].data() != b[i].data() || a[i].size() != b[i].size()) return false;
  }
  return true;
}

// No directive or flag read, so no metadata recorded either.
bool plain(const ParseResult& r) {
  auto flags = [](const ParseResult& p) { return std::tie(p.active, p.locked, p.tool, p.schema, p.llm); };
  return flags(r) == flags(ParseResult{}) && r.includes.empty() && r.uses.empty() && r.metadata.empty();
}

}  // namespace

std::optional<LossReport> flat_reading_losses(std::string_view text, const std::vector<std::string_view>& keys) {
  TopLevelKeys sink(keys.size());
  ParseResult reading = parse_into(text, ParseMode::DocumentNoRandom, sink);
  if (!sink.flat() || !plain(reading) || !same_views(sink.keys(), keys)) return std::nullopt;
  return std::move(reading.losses);
}

}  // namespace kirv
