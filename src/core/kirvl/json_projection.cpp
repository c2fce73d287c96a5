// The JSON array and NDJSON projections of a document, written straight
// from its rows of values: each field list's names are sorted once.
#include <algorithm>
#include <numeric>
#include <type_traits>

#include "kirv/kirvl.hpp"
#include "writers/json_output.hpp"

namespace kirv {
namespace {

// A guess that saves most regrowth for records of a few short fields.
constexpr std::size_t BYTES_PER_RECORD = 64;

class RecordWriter {
 public:
  explicit RecordWriter(const KirvlDocument& document) : document_(document), orders_(document.field_lists.size()) {}

  // Record i as canonical JSON: an object at depth 0, keys in byte order.
  void write(OutputBuffer& out, std::size_t i) {
    const std::size_t list = document_.record_field_lists[i];
    const std::vector<FieldDecl>& fields = document_.field_lists[list].fields;
    std::span<const KirvlCell> cells = document_.record_cells(i);
    out.put('{');
    bool first = true;
    for (std::size_t k : order(list)) {
      if (!first) out.put(',');
      first = false;
      append_json_string(out, fields[k].name);
      out.put(':');
      write_cell(out, cells[k]);
    }
    out.put('}');
  }

 private:
  // As append_json_value writes the cell's value.
  void write_cell(OutputBuffer& out, const KirvlCell& cell) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, TextSlice>) {
            append_json_string(out, document_.text_of(v));
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            append_json_int(out, v);
          } else if constexpr (std::is_same_v<T, double>) {
            append_json_float(out, v);
          } else if constexpr (std::is_same_v<T, bool>) {
            out.write(v ? "true" : "false");
          } else if constexpr (std::is_same_v<T, Null>) {
            out.write("null");
          } else {
            append_json_value(out, *v, 1);
          }
        },
        cell);
  }

  const std::vector<std::size_t>& order(std::size_t list) {
    std::vector<std::size_t>& sorted = orders_[list];
    if (sorted.empty()) {
      const std::vector<FieldDecl>& fields = document_.field_lists[list].fields;
      sorted.resize(fields.size());
      std::iota(sorted.begin(), sorted.end(), 0);
      std::sort(sorted.begin(), sorted.end(), [&](auto a, auto b) { return fields[a].name < fields[b].name; });
    }
    return sorted;
  }

  const KirvlDocument& document_;
  std::vector<std::vector<std::size_t>> orders_;
};

}  // namespace

std::string KirvlDocument::to_json() const {
  std::string text;
  text.reserve(BYTES_PER_RECORD * size() + 2);
  {
    OutputBuffer out(text);
    RecordWriter writer(*this);
    out.put('[');
    for (std::size_t i = 0; i < size(); ++i) {
      if (i > 0) out.put(',');
      writer.write(out, i);
    }
    out.put(']');
  }
  return text;
}

std::string KirvlDocument::to_ndjson() const {
  std::string text;
  text.reserve(BYTES_PER_RECORD * size());
  {
    OutputBuffer out(text);
    RecordWriter writer(*this);
    for (std::size_t i = 0; i < size(); ++i) {
      writer.write(out, i);
      out.put('\n');
    }
  }
  return text;
}

}  // namespace kirv
