// The line-record reader from memory and from a file, and the writer on what
// the reader accepted.
#include "kirv/kirvl.hpp"

#include <variant>
#include <vector>

#include "check.hpp"
#include "checks.hpp"
#include "scratch_dir.hpp"
#include "tools/same_reading.hpp"
#include "util/unicode.hpp"

namespace kirv::fuzz {
namespace {

// What one reading gave: the records, then how it ended.
struct Reading {
  // One Value per accepted record, in reading order; lines holds each record's line number at the
  // same index.
  std::vector<Value> records;
  std::vector<std::uint64_t> lines;
  // Set when the reading ended at a hard error. read_memory then keeps no records, while
  // read_stream keeps those it read before the error.
  std::optional<KirvlHardError> error;
};

// Reads the whole text at once. A failed parse gives only the error, leaving records and lines
// empty.
Reading read_memory(std::string_view text, bool validate) {
  Reading reading;
  auto document = parse_lines_with(text, validate);
  if (!document) {
    reading.error = document.error();
    return reading;
  }
  const KirvlDocument& doc = *document;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    reading.records.push_back(doc.record(i));
    reading.lines.push_back(doc.record_lines[i]);
  }
  return reading;
}

// The stream gives the records before a hard error; the whole-document
// reader gives only the error.
std::optional<Reading> read_stream(const std::string& path, bool validate, std::size_t buffer) {
  Reading reading;
  auto opened = KirvlFileStream::open(path, validate, buffer);
  if (auto* error = std::get_if<KirvlHardError>(&opened)) {
    reading.error = *error;
    return reading;
  }
  // Any other outcome of open gives nullopt, and the caller then compares nothing.
  if (!std::holds_alternative<KirvlFileStream>(opened)) return std::nullopt;
  auto& stream = std::get<KirvlFileStream>(opened);
  while (true) {
    KirvlStreamItem item = stream.next();
    if (std::holds_alternative<KirvlEnd>(item)) return reading;
    // An I/O error part way through also drops the whole reading instead of comparing a partial
    // one.
    if (std::holds_alternative<KirvlIoError>(item)) return std::nullopt;
    if (auto* error = std::get_if<KirvlHardError>(&item)) {
      reading.error = *error;
      return reading;
    }
    const KirvlRecord& record = std::get<KirvlRecord>(item);
    // The record names its field list by index into the stream's state, and record_object pairs
    // those fields with the record's values.
    reading.records.push_back(record_object(stream.state().field_lists[record.field_list], record.values));
    reading.lines.push_back(record.line);
  }
}

// An accepted document must survive its own writer. The written KIRVL must parse with the same
// validate setting into as many records, each same_value as before. A document the writer refuses
// is skipped.
void check_write_back(std::string_view input, bool validate) {
  auto document = parse_lines_with(input, validate);
  if (!document) return;
  const KirvlDocument& doc = *document;
  auto written = doc.to_kirvl();
  if (!written) return;
  auto again = parse_lines_with(*written, validate);
  KIRV_FUZZ_CHECK(again.has_value());
  const KirvlDocument& back = *again;
  KIRV_FUZZ_CHECK(back.size() == doc.size());
  for (std::size_t i = 0; i < doc.size(); ++i) KIRV_FUZZ_CHECK(same_value(back.record(i), doc.record(i)));
}

}  // namespace

void kirvl(std::string_view input) {
  // The last byte's low bit picks validation, so one corpus explores both modes. For example, a
  // trailing 'a' (0x61) validates and 'b' (0x62) does not.
  const bool validate = !input.empty() && (input.back() & 1) != 0;
  Reading memory = read_memory(input, validate);
  // Only UTF-8 input goes through the file stream; read_memory and the write-back check still see
  // every input.
  if (unicode::is_valid_utf8(input)) {
    const std::string path = scratch_dir() + "/records.kirvl";
    put_file(path, input);
    // A small read buffer splits lines and records across reads.
    if (auto stream = read_stream(path, validate, 16 + input.size() % 48)) {
      // When a reading fails, both must fail with the same kind and line; the records the stream
      // gave before its error are not compared.
      KIRV_FUZZ_CHECK(memory.error.has_value() == stream->error.has_value());
      if (memory.error) {
        KIRV_FUZZ_CHECK(memory.error->kind == stream->error->kind && memory.error->line == stream->error->line);
      } else {
        KIRV_FUZZ_CHECK(memory.records.size() == stream->records.size());
        KIRV_FUZZ_CHECK(memory.lines == stream->lines);
        for (std::size_t i = 0; i < memory.records.size(); ++i) {
          KIRV_FUZZ_CHECK(same_value(memory.records[i], stream->records[i]));
        }
      }
    }
  }
  check_write_back(input, validate);
}

}  // namespace kirv::fuzz
