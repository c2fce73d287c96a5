// The .kirvb encoder. Texts are interned while the tree is encoded, numbered
// in the order the encoding visits them (object keys sorted), so one pass
// serves both and equal documents compile to equal bytes. The string table is
// then put in its final order in front of the encoded values, whose text
// indices are rewritten on the way from where the encoding noted them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "binary/deflate.hpp"
#include "binary/string_table.hpp"
#include "binary/varint.hpp"
#include "kirv/binary.hpp"
#include "writers/sorted_entries.hpp"

namespace kirv {
namespace binary {
namespace {

// Value tags.
constexpr char TAG_NULL = 0x00;
constexpr char TAG_FALSE = 0x01;
constexpr char TAG_TRUE = 0x02;
constexpr char TAG_INT = 0x03;
constexpr char TAG_FLOAT = 0x04;
constexpr char TAG_STRING = 0x05;
constexpr char TAG_ARRAY = 0x06;
constexpr char TAG_OBJECT = 0x07;
constexpr char TAG_SECRET = 0x08;

// Constraint presence bits.
constexpr std::uint8_t HAS_MIN = 0x01;
constexpr std::uint8_t HAS_MAX = 0x02;
constexpr std::uint8_t HAS_TYPE_NAME = 0x04;
constexpr std::uint8_t IS_REQUIRED = 0x08;
constexpr std::uint8_t IS_READONLY = 0x10;
constexpr std::uint8_t HAS_PATTERN = 0x20;
constexpr std::uint8_t HAS_ENUM_VALUES = 0x40;

// The metadata's and includes' texts stand together.
constexpr TextPlace IN_SECTIONS{TextPlace::Kind::Section, {}};

// The buffer the encoded values go to (behind the string table).
class Encoder {
 public:
  Encoder(OutputBuffer& out, StringTable& table) : out_(out), table_(table) {}

  // The root and its values; place is where value's texts stand.
  void value(const Value& value, const TextPlace& place = {TextPlace::Kind::Value, {}}) {
    switch (value.kind()) {
      case Value::Kind::Null:
        out_.put(TAG_NULL);
        return;
      case Value::Kind::Bool:
        out_.put(value.as_bool() ? TAG_TRUE : TAG_FALSE);
        return;
      case Value::Kind::Int:
        out_.put(TAG_INT);
        write_varint(out_, zigzag(value.as_int()));
        return;
      case Value::Kind::Float:
        out_.put(TAG_FLOAT);
        write_float(out_, value.as_float());
        return;
      case Value::Kind::String:
        out_.put(TAG_STRING);
        text(value.as_string(), place);
        return;
      case Value::Kind::Secret:
        out_.put(TAG_SECRET);
        text(value.as_secret().text, place);
        return;
      case Value::Kind::Array:
        out_.put(TAG_ARRAY);
        write_varint(out_, value.as_array().size());
        for (const Value& element : value.as_array()) this->value(element, place);
        return;
      case Value::Kind::Object:
        out_.put(TAG_OBJECT);
        write_varint(out_, value.as_object().size());
        for_each_sorted_entry(value.as_object(), [this](const Object::Entry& entry) {
          text(entry.first, {TextPlace::Kind::Key, {}});
          this->value(entry.second, {TextPlace::Kind::Value, entry.first});
        });
        return;
    }
  }

  void metadata(const Metadata& metadata) {
    write_varint(out_, metadata.size());
    for_each_sorted_entry(metadata, [this](const auto& parent) {
      text(parent.first);
      write_varint(out_, parent.second.size());
      for_each_sorted_entry(parent.second, [this](const auto& key) {
        text(key.first);
        meta(key.second);
      });
    });
  }

  void includes(const std::vector<IncludeDirective>& includes) {
    write_varint(out_, includes.size());
    for (const IncludeDirective& include : includes) {
      text(include.path);
      text(include.alias);
    }
  }

  // Where each text index was written, and the index, in order.
  struct TextReference {
    std::size_t offset;
    std::uint32_t index;
  };
  const std::vector<TextReference>& references() const { return references_; }

 private:
  void text(std::string_view text, const TextPlace& place = IN_SECTIONS) {
    const std::uint32_t index = table_.intern(text, place);
    references_.push_back({out_.size(), index});
    write_varint(out_, index);
  }

  void texts(const std::vector<std::string>& list) {
    write_varint(out_, list.size());
    for (const std::string& item : list) text(item);
  }

  void meta(const Meta& meta) {
    texts(meta.markers);
    texts(meta.args);
    out_.put(meta.type_hint ? 1 : 0);
    if (meta.type_hint) text(*meta.type_hint);
    out_.put(meta.constraints ? 1 : 0);
    if (meta.constraints) constraints(*meta.constraints);
  }

  void constraints(const Constraints& c) {
    std::uint8_t present = (c.min ? HAS_MIN : 0) | (c.max ? HAS_MAX : 0) | (c.type_name ? HAS_TYPE_NAME : 0) |
                           (c.required ? IS_REQUIRED : 0) | (c.readonly ? IS_READONLY : 0) |
                           (c.pattern ? HAS_PATTERN : 0) | (c.enum_values ? HAS_ENUM_VALUES : 0);
    out_.put(static_cast<char>(present));
    if (c.min) write_float(out_, *c.min);
    if (c.max) write_float(out_, *c.max);
    if (c.type_name) text(*c.type_name);
    if (c.pattern) text(*c.pattern);
    if (c.enum_values) texts(*c.enum_values);
  }

  OutputBuffer& out_;
  StringTable& table_;
  std::vector<TextReference> references_;
};

std::size_t varint_size(std::uint64_t value) {
  std::size_t n = 1;
  for (; value >= 0x80; value >>= 7) ++n;
  return n;
}

// The encoded values with each text index replaced by its new number.
void write_renumbered(OutputBuffer& out, std::string_view encoded,
                      const std::vector<Encoder::TextReference>& references,
                      const std::vector<std::uint32_t>& renumbered) {
  std::size_t copied = 0;
  for (const Encoder::TextReference& reference : references) {
    out.write(encoded.substr(copied, reference.offset - copied));
    write_varint(out, renumbered[reference.index]);
    copied = reference.offset + varint_size(reference.index);
  }
  out.write(encoded.substr(copied));
}

// Body buffers start at this capacity.
constexpr std::size_t INITIAL_BODY_CAPACITY = 1024;

std::uint8_t header_flags(const ParseResult& document, bool resolved, bool sections) {
  return (document.active ? KIRVB_FLAG_ACTIVE : 0) | (document.locked ? KIRVB_FLAG_LOCKED : 0) |
         (sections ? KIRVB_FLAG_SECTIONS : 0) | (resolved ? KIRVB_FLAG_RESOLVED : 0) |
         (document.tool ? KIRVB_FLAG_TOOL : 0) | (document.schema ? KIRVB_FLAG_SCHEMA : 0) |
         (document.llm ? KIRVB_FLAG_LLM : 0);
}

}  // namespace
}  // namespace binary

std::string compile(const ParseResult& document, bool resolved) {
  using namespace binary;
  const bool sections = !resolved && !document.metadata.empty();
  StringTable table;
  std::string encoded;
  encoded.reserve(INITIAL_BODY_CAPACITY);
  std::string body;
  body.reserve(INITIAL_BODY_CAPACITY);
  {
    OutputBuffer encoded_out(encoded);
    Encoder encoder(encoded_out, table);
    encoder.value(document.root);
    if (sections) {
      encoder.metadata(document.metadata);
      encoder.includes(document.includes);
    }
    const std::vector<std::uint32_t> renumbered = table.sort();
    OutputBuffer out(body);
    table.write(out);
    write_renumbered(out, std::string_view(encoded.data(), encoded_out.size()), encoder.references(), renumbered);
  }

  std::string file(KIRVB_MAGIC);
  file.push_back(static_cast<char>(KIRVB_VERSION));
  file.push_back(static_cast<char>(header_flags(document, resolved, sections)));
  // The length field is 32 bits wide; the decoder refuses bodies past
  // MAX_KIRVB_BODY_BYTES long before that matters.
  auto length = static_cast<std::uint32_t>(body.size());
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<char>(length >> shift));
  append_deflated(file, body);
  return file;
}

}  // namespace kirv
