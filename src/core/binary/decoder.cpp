// The .kirvb decoder. The body is untrusted: every read is bounds-checked,
// a count reserves no more slots than there are bytes left to fill them,
// nesting and the total of copied text and values are capped, and the
// first fault ends the decode with its message.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "binary/body_reader.hpp"
#include "binary/deflate.hpp"
#include "kirv/binary.hpp"
#include "kirv/hex.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace binary {
namespace {

// Holds one body's state across its sections: strings_ are views into that body, so it must
// outlive the decoder, and copied_bytes_ keeps counting across every section. decode_kirvb calls
// string_table first, since each later lookup indexes it, then value, then metadata and includes.
class Decoder {
 public:
  explicit Decoder(std::string_view body) : in_(body) {}

  std::string& failure() { return in_.failure(); }

  // Reads a count and then that many length-prefixed texts. Each text is checked as UTF-8 before
  // its view is kept. A count larger than the data fails at the first missing byte rather than at
  // allocation.
  bool string_table() {
    std::uint64_t count;
    if (!in_.varint(count)) return false;
    strings_.reserve(bounded(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t length;
      std::string_view text;
      if (!in_.varint(length) || !in_.bytes(length, text, "unexpected end of data in string table")) return false;
      if (auto error = unicode::first_utf8_error(text)) return in_.fail(utf8_message(*error));
      strings_.push_back(text);
    }
    return true;
  }

  // The root is read at depth 0 and each array or object passes depth + 1 to its children. The cap
  // is therefore on the chain of containers, not on their width.
  bool value(std::size_t depth, Value& out) {
    if (depth > MAX_KIRVB_NESTING) {
      return in_.fail("nesting exceeds " + std::to_string(MAX_KIRVB_NESTING) + " — refusing to decode");
    }
    // A value of one byte still costs a node of the tree and a line of the
    // decompiled text.
    if (!charge_bytes(sizeof(Value))) return false;
    std::uint8_t tag;
    if (!in_.byte(tag, "unexpected end of data")) return false;
    switch (tag) {
      case 0x00:
        out = Value(Null{});
        return true;
      // Tag 0x01 gives false and 0x02 gives true.
      case 0x01:
      case 0x02:
        out = Value(tag == 0x02);
        return true;
      case 0x03: {
        std::uint64_t u;
        // The varint is zigzag-encoded, so unzigzag turns the unsigned value back into a signed
        // 64-bit integer.
        if (!in_.varint(u)) return false;
        out = Value(unzigzag(u));
        return true;
      }
      case 0x04: {
        double d;
        if (!in_.float64(d, "unexpected end of data in float")) return false;
        out = Value(d);
        return true;
      }
      case 0x05:
      // Tag 0x05 is a plain string and 0x08 a secret. Both are copied out of the body, so both
      // count against the text limit.
      case 0x08: {
        std::string_view text;
        if (!copied_text(text)) return false;
        out = tag == 0x05 ? Value(text) : Value(Secret{std::string(text)});
        return true;
      }
      case 0x06:
        return array(depth, out);
      case 0x07:
        return object(depth, out);
      default:
        // The tag is shown as two hex digits; tag 0x0A reads as "0x0a" or "0x0A", depending on
        // encode_hex.
        return in_.fail("unknown type tag: 0x" + encode_hex(std::string(1, static_cast<char>(tag))));
    }
  }

  // Layout: a parent count, then for each parent its name, a key count, and key/meta pairs. Each
  // parent's records are built in full before they are stored under the parent.
  bool metadata(Metadata& out) {
    std::uint64_t parents;
    if (!in_.varint(parents)) return false;
    out.reserve(bounded(parents));
    for (std::uint64_t p = 0; p < parents; ++p) {
      std::string parent;
      std::uint64_t keys;
      if (!copied_text(parent) || !in_.varint(keys)) return false;
      KeyMap<Meta> records;
      records.reserve(bounded(keys));
      for (std::uint64_t k = 0; k < keys; ++k) {
        std::string key;
        Meta meta;
        if (!copied_text(key) || !this->meta(meta)) return false;
        records.set(key, std::move(meta));
      }
      out.set(parent, std::move(records));
    }
    return true;
  }

  // Each include is two string indices, path then alias. Both texts are charged because they are
  // copied into the directive.
  bool includes(std::vector<IncludeDirective>& out) {
    std::uint64_t count;
    if (!in_.varint(count)) return false;
    out.reserve(bounded(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      // Both indices are read before either is looked up.
      std::uint32_t path_index, alias_index;
      std::string_view path, alias;
      if (!index(path_index) || !index(alias_index) || !lookup(path_index, path) || !charge(path) ||
          !lookup(alias_index, alias) || !charge(alias)) {
        return false;
      }
      out.push_back({std::string(path), std::string(alias)});
    }
    return true;
  }

 private:
  // Constraint presence bits.
  static constexpr std::uint8_t HAS_MIN = 0x01;
  static constexpr std::uint8_t HAS_MAX = 0x02;
  static constexpr std::uint8_t HAS_TYPE_NAME = 0x04;
  static constexpr std::uint8_t IS_REQUIRED = 0x08;
  static constexpr std::uint8_t IS_READONLY = 0x10;
  static constexpr std::uint8_t HAS_PATTERN = 0x20;
  static constexpr std::uint8_t HAS_ENUM_VALUES = 0x40;

  // Every element takes at least one byte, so a count larger than the bytes
  // left is a lie that must not size an allocation. Nor may a count that
  // holds: a thousand nested containers would each reserve room for all the
  // bytes left. Past a few thousand slots, containers grow as values arrive.
  std::size_t bounded(std::uint64_t count) const {
    // With 1,000,000 claimed elements and 50 bytes left, 50 slots are reserved. With 10,000
    // claimed and a megabyte left, 4096 are reserved.
    constexpr std::uint64_t MAX_RESERVED_SLOTS = 4096;
    return static_cast<std::size_t>(std::min({count, in_.remaining(), MAX_RESERVED_SLOTS}));
  }

  static std::string utf8_message(const unicode::Utf8Error& error) {
    // An error_length of 0 means the text ended inside a sequence. For example, a three-byte
    // character cut after two bytes at index 4 gives "incomplete utf-8 byte sequence from index
    // 4".
    std::string detail = error.error_length == 0
                             ? "incomplete utf-8 byte sequence from index " + std::to_string(error.valid_up_to)
                             : "invalid utf-8 sequence of " + std::to_string(error.error_length) +
                                   " bytes from index " + std::to_string(error.valid_up_to);
    return "invalid UTF-8 in string table: " + detail;
  }

  // A string index is the low 32 bits of its varint.
  bool index(std::uint32_t& out) {
    // A raw varint of 0x100000005 keeps only its low bits and becomes index 5.
    std::uint64_t raw;
    if (!in_.varint(raw)) return false;
    out = static_cast<std::uint32_t>(raw);
    return true;
  }

  bool lookup(std::uint32_t index, std::string_view& out) {
    // The bound is the table as read, so an index past it fails even if the table claimed more
    // entries.
    if (index >= strings_.size()) {
      return in_.fail("string index " + std::to_string(index) + " out of bounds (size " +
                      std::to_string(strings_.size()) + ")");
    }
    out = strings_[index];
    return true;
  }

  bool charge_bytes(std::size_t size) {
    // Subtracting from the limit cannot wrap, because copied_bytes_ never exceeds the limit.
    // Adding size to copied_bytes_ first could overflow on a huge size.
    if (size > MAX_KIRVB_DECODED_TEXT_BYTES - copied_bytes_) {
      return in_.fail("decoded text exceeds limit " + std::to_string(MAX_KIRVB_DECODED_TEXT_BYTES));
    }
    copied_bytes_ += size;
    return true;
  }
  bool charge(std::string_view text) { return charge_bytes(text.size()); }

  // The text behind the next string index, counted against the limit on
  // copied text because the caller is about to copy it.
  bool copied_text(std::string_view& out) {
    std::uint32_t i;
    // Short-circuits, so nothing is charged unless the index and lookup succeed.
    return index(i) && lookup(i, out) && charge(out);
  }
  bool copied_text(std::string& out) {
    std::string_view text;
    if (!copied_text(text)) return false;
    out = text;
    return true;
  }

  bool texts(std::vector<std::string>& out) {
    std::uint64_t count;
    if (!in_.varint(count)) return false;
    out.reserve(bounded(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      // The slot is added before its text is read. On failure an empty string is left at the end,
      // but the whole decode is abandoned anyway.
      if (!copied_text(out.emplace_back())) return false;
    }
    return true;
  }

  bool array(std::size_t depth, Value& out) {
    std::uint64_t count;
    if (!in_.varint(count)) return false;
    // Children are built in a local array and moved into out only once all of them are read.
    Array elements;
    elements.reserve(bounded(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!value(depth + 1, elements.emplace_back())) return false;
    }
    out = Value(std::move(elements));
    return true;
  }

  bool object(std::size_t depth, Value& out) {
    std::uint64_t count;
    if (!in_.varint(count)) return false;
    Object entries;
    entries.reserve(bounded(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      std::string_view key;
      // A repeated key keeps the later value.
      if (!copied_text(key) || !value(depth + 1, entries.set(key, Value()))) return false;
    }
    out = Value(std::move(entries));
    return true;
  }

  bool meta(Meta& out) {
    // Layout: markers, args, a type-hint flag byte with an optional text, then a constraints flag
    // byte. Any nonzero flag byte counts as present.
    if (!texts(out.markers) || !texts(out.args)) return false;
    std::uint8_t has_type_hint, has_constraints;
    if (!in_.byte(has_type_hint, "unexpected end in meta")) return false;
    if (has_type_hint != 0 && !copied_text(out.type_hint.emplace())) return false;
    if (!in_.byte(has_constraints, "unexpected end in meta")) return false;
    return has_constraints == 0 || constraints(out.constraints.emplace());
  }

  bool constraints(Constraints& out) {
    std::uint8_t present;
    // Payloads follow in bit order: min, max, type name, pattern, enum values. Required and
    // readonly are bits only and read no bytes.
    if (!in_.byte(present, "unexpected end of data in constraints")) return false;
    if (present & HAS_MIN && !in_.float64(out.min.emplace(), "truncated min")) return false;
    if (present & HAS_MAX && !in_.float64(out.max.emplace(), "truncated max")) return false;
    if (present & HAS_TYPE_NAME && !copied_text(out.type_name.emplace())) return false;
    out.required = present & IS_REQUIRED;
    out.readonly = present & IS_READONLY;
    if (present & HAS_PATTERN && !copied_text(out.pattern.emplace())) return false;
    return !(present & HAS_ENUM_VALUES) || texts(out.enum_values.emplace());
  }

  BodyReader in_;
  std::vector<std::string_view> strings_;  // views into the body
  std::size_t copied_bytes_ = 0;
};

// Needs at least four bytes and reads them little-endian; the bytes 0x10 0x27 0x00 0x00 give
// 10000.
std::uint32_t read_u32_le(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

}  // namespace
}  // namespace binary

Result<ParseResult> decode_kirvb(std::string_view bytes) {
  using namespace binary;
  constexpr std::size_t VERSION_AT = 5, FLAGS_AT = 6, LENGTH_AT = 7;
  // The header is checked (size, magic, version, declared length) before anything is inflated, so
  // a bad file costs no decompression.
  if (bytes.size() < KIRVB_HEADER_BYTES) return Failure{"file too small for .kirvb header"};
  if (!is_kirvb(bytes)) return Failure{"invalid .kirvb magic (expected KIRVB)"};
  auto version = static_cast<unsigned char>(bytes[VERSION_AT]);
  if (version != KIRVB_VERSION) {
    return Failure{"unsupported .kirvb version: " + std::to_string(version) + " (expected " +
                   std::to_string(KIRVB_VERSION) + ")"};
  }
  auto flags = static_cast<std::uint8_t>(bytes[FLAGS_AT]);
  std::uint32_t declared = read_u32_le(bytes.substr(LENGTH_AT));
  // Checked before inflating, so the declared length can never raise the inflate bound above
  // MAX_KIRVB_BODY_BYTES.
  if (declared > MAX_KIRVB_BODY_BYTES) {
    return Failure{"declared size " + std::to_string(declared) + " exceeds limit " +
                   std::to_string(MAX_KIRVB_BODY_BYTES)};
  }
  auto body = inflate_bounded(bytes.substr(KIRVB_HEADER_BYTES), declared, MAX_KIRVB_BODY_BYTES);
  if (!body) return Failure{"decompression failed: " + body.error().message};
  // The body must be exactly the declared size; a stream that inflates short fails here as well.
  if (body.value().size != declared) {
    return Failure{"size mismatch: expected " + std::to_string(declared) + ", got " +
                   std::to_string(body.value().size)};
  }

  ParseResult document;
  document.active = flags & KIRVB_FLAG_ACTIVE;
  document.locked = flags & KIRVB_FLAG_LOCKED;
  document.tool = flags & KIRVB_FLAG_TOOL;
  document.schema = flags & KIRVB_FLAG_SCHEMA;
  document.llm = flags & KIRVB_FLAG_LLM;
  // The decoder and its string views point into body, which lives until this function returns.
  // Every string is copied into document before that.
  Decoder decoder(body.value().view());
  bool decoded = decoder.string_table() && decoder.value(0, document.root);
  // Metadata and includes are present only under the sections flag; without it both stay empty.
  if (decoded && (flags & KIRVB_FLAG_SECTIONS)) {
    decoded = decoder.metadata(document.metadata) && decoder.includes(document.includes);
  }
  // Every read stops at the first fault, so the message kept is that fault's message.
  if (!decoded) return Failure{std::move(decoder.failure())};
  return document;
}

}  // namespace kirv
