// Reader internals Python cannot reach: file streams with tiny read buffers
// against the in-memory reader, block key lines, elision and error texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kirv/json.hpp"
#include "kirv/kirvl.hpp"
#include "kirvl/errors.hpp"
#include "kirvl/line_parts.hpp"
#include "kirvl/read_loop.hpp"

namespace kirv {
namespace {

struct ElideCase {
  std::string text;
  std::string expected;
};

class ElideTest : public ::testing::TestWithParam<ElideCase> {};

// elide keeps at most 48 bytes and adds an ellipsis only when it cuts. It backs up to the start of
// a character rather than splitting it: 47 a's then a two-byte character keep only the a's, while
// 46 a's keep the character whole at bytes 46 and 47.
TEST_P(ElideTest, CutsAtCharacterBoundaries) { EXPECT_EQ(elide(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ElideTest,
    ::testing::Values(ElideCase{"short", "short"}, ElideCase{std::string(48, 'a'), std::string(48, 'a')},
                      ElideCase{std::string(60, 'a'), std::string(48, 'a') + "\u2026"},
                      // byte 48 falls inside the two-byte character at 47..48
                      ElideCase{std::string(47, 'a') + "\u00e9xx", std::string(47, 'a') + "\u2026"},
                      ElideCase{std::string(46, 'a') + "\u00e9xx", std::string(46, 'a') + "\u00e9\u2026"}));

// The text form is KIRVL, then the kind's name, the line, and the message.
TEST(KirvlHardErrorTest, TextForm) {
  KirvlHardError error{KirvlErrorKind::DuplicateField, 3, "duplicate field name `id`"};
  EXPECT_EQ(to_text(error), "KIRVL DuplicateField at line 3: duplicate field name `id`");
}

struct KeyLinesCase {
  std::string block;
  std::vector<std::pair<std::string, std::uint64_t>> expected;
};

class BlockKeyLinesTest : public ::testing::TestWithParam<KeyLinesCase> {};

TEST_P(BlockKeyLinesTest, FindsTopLevelKeys) {
  const KeyLinesCase& c = GetParam();
  auto lines = block_key_lines(c.block, 10);
  std::vector<std::pair<std::string, std::uint64_t>> found;
  for (const auto& [key, line] : lines) found.emplace_back(std::string(key), line);
  EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockKeyLinesTest,
    ::testing::Values(KeyLinesCase{"  a 1\n  b 2", {{"a", 10}, {"b", 11}}},
                      KeyLinesCase{"  a 1\r\n\r\n  b:x 2", {{"a", 10}, {"b", 12}}},
                      KeyLinesCase{"  # c\n    other 1", {}},
                      KeyLinesCase{"    a 1\n  b\n      c 3\n  a 4", {{"a", 10}, {"b", 11}}},
                      KeyLinesCase{"  - x\n  [y]\n  (z)\n  :m\n  /s\n  !d\n  k(int) 1", {{"k", 16}}},
                      KeyLinesCase{"  k[required] 1\n  j", {{"k", 10}, {"j", 11}}}, KeyLinesCase{"", {}}));

// One item of a reader as text, or nothing at the end.
template <class Item>
std::optional<std::string> describe(Item& item, const ReaderState& state) {
  // A record becomes its line, then its values as a JSON object, then each diagnostic as " |
  // message@line", then any losses after " ! ".
  if (auto* record = std::get_if<KirvlRecord>(&item)) {
    std::string line = std::to_string(record->line) + " " +
                       to_json(record_object(state.field_lists[record->field_list], record->values));
    for (const Diagnostic& d : record->diagnostics) line += " | " + d.message + "@" + std::to_string(d.line);
    if (!record->losses.empty()) line += " ! " + describe_loss("lost", record->losses);
    return line;
  }
  if (auto* error = std::get_if<KirvlHardError>(&item)) return to_text(*error);
  // if constexpr is needed because KirvlIoError is an alternative only of KirvlStreamItem; for
  // other item types this get_if would not compile.
  if constexpr (std::is_same_v<Item, KirvlStreamItem>) {
    if (auto* io = std::get_if<KirvlIoError>(&item)) return "io " + io->failure.message;
  }
  // Any other alternative, such as the end, gives nothing, which stops describe_all.
  return std::nullopt;
}

// Every item of a reader as text, then its trailing diagnostics.
template <class Next>
std::vector<std::string> describe_all(Next&& next, const ReaderState& state) {
  // state.pending is read only after the last item, so diagnostics left over at the end are listed
  // after the records.
  std::vector<std::string> out;
  while (true) {
    auto item = next();
    auto text = describe(item, state);
    if (!text) break;
    out.push_back(*text);
  }
  for (const Diagnostic& d : state.pending) out.push_back("trailing " + d.message);
  return out;
}

std::vector<std::string> read_in_memory(std::string_view text) {
  auto started = ReaderCore::start(text, true);
  // A failed start yields its error text as the only line, the same shape read_from_file gives for
  // a hard error on open, so the two can compare equal.
  if (!started) return {to_text(started.error())};
  ReaderCore& reader = *started;
  return describe_all([&] { return reader.next_item(text); }, reader.state());
}

class TempFile {
 public:
  // mkstemp replaces the X's with a unique name and creates the file. The descriptor is closed and
  // the file is rewritten in binary mode, so CRLF and every other byte land unchanged. The
  // destructor removes the file.
  explicit TempFile(std::string_view contents) {
    char name[] = "/tmp/kirvl_test_XXXXXX";
    int fd = ::mkstemp(name);
    path_ = name;
    ::close(fd);
    std::ofstream(path_, std::ios::binary) << contents;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> read_from_file(const std::string& path, std::size_t buffer_bytes) {
  // Any open result that is neither a hard error nor a stream shows as open failed.
  auto opened = KirvlFileStream::open(path, true, buffer_bytes);
  if (auto* error = std::get_if<KirvlHardError>(&opened)) return {to_text(*error)};
  if (!std::holds_alternative<KirvlFileStream>(opened)) return {"open failed"};
  KirvlFileStream& stream = std::get<KirvlFileStream>(opened);
  return describe_all([&] { return stream.next(); }, stream.state());
}

// Each document is read both from a file and from memory; the last one is also checked on its own
// below.
const char* const DOCUMENTS[] = {
    "!kirvl 1\n!fields id(int); name; note[block]\n1; Ann\n  note hi\n2; \"a;b\"\n  id 3\n  zz 1\n",
    "\xEF\xBB\xBF# c\r\n!kirvl 1\r\n!fields a; b[block]\r\n1\r\n  b |\r\n    x\r\n\r\n    y\r\n\r\n2\r\n",
    "!kirvl 1\n!fields a\n  orphan\n1\n###\n2\n###\n3\n# c\n  trailing\n",
    "!kirvl 1\n!fields a[required]; b[block, max:1]\n;\n  b 5\nx; y; z",
    "!kirvl 1\n!fields a\n1\n!fields\n2\n",
    "# only comments\n\n",
    "!kirvl 1\n!fields a; b[block]\n1\n\n\n  b 1\n  \n",
    // Lines the block parser drops, counted from the document's start.
    "!kirvl 1\n!fields a; b[block]\n1\n\n  b\n    x 1\n  (y) 2\r\n  - z\n2\n  b\n    __proto__ 1\n",
};

TEST(KirvlRecordTest, BlockLossesCarryTheDocumentsLines) {
  EXPECT_EQ(read_in_memory(DOCUMENTS[std::size(DOCUMENTS) - 1]),
            (std::vector<std::string>{
                "3 {\"a\":1,\"b\":{\"x\":1}} ! lost: line that is no key line dropped at key '[0]' (line 7); "
                "2 places in all",
                "9 {\"a\":2,\"b\":{}} ! lost: reserved key dropped at key '[1].b.__proto__' (line 11)"}));
}

class FileStreamTest : public ::testing::TestWithParam<std::size_t> {};

// Buffers of 1, 2, 3 and 5 bytes split lines, CRLF pairs and multi-byte sequences across reads.
// The items and trailing diagnostics must still match the in-memory reader line for line.
TEST_P(FileStreamTest, ReadsLikeTheInMemoryReader) {
  for (const char* document : DOCUMENTS) {
    TempFile file(document);
    EXPECT_EQ(read_from_file(file.path(), GetParam()), read_in_memory(document)) << document;
  }
}

INSTANTIATE_TEST_SUITE_P(ReadBufferSizes, FileStreamTest, ::testing::Values(1, 2, 3, 5, 16, 8192));

TEST(FileStreamTest, InvalidUtf8EndsTheStreamOnce) {
  TempFile file("!kirvl 1\n!fields a\n1\n\xFF\n2\n");
  EXPECT_EQ(read_from_file(file.path(), 4),
            (std::vector<std::string>{"3 {\"a\":1}",
                                      "io line 4 is not valid UTF-8 (\u00a73.1): invalid utf-8 sequence of 1 bytes "
                                      "from index 0"}));
}

TEST(FileStreamTest, MissingFileIsAnOpenFailure) {
  // A missing file gives the Failure alternative with the OS error ENOENT rather than a hard
  // error.
  auto opened = KirvlFileStream::open("/nonexistent/kirvl/file", false);
  ASSERT_TRUE(std::holds_alternative<Failure>(opened));
  EXPECT_EQ(std::get<Failure>(opened).os_error, ENOENT);
}

TEST(KirvlDocumentTest, RowsOfCellsReadBackAsObjects) {
  // Keys come out sorted, so b; a with 1; 2 reads as {"a":2,"b":1}. The first record fills two
  // cells, so the second starts at 2. In the second list c is a block field, so the inline 3 goes
  // to d.
  auto parsed = parse_lines_with("!kirvl 1\n!fields b; a\n1; 2\n!fields c[block]; d\n3\n  c 4\n", false);
  const KirvlDocument& d = *parsed;
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.record_starts, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(to_json(d.record(0)), "{\"a\":2,\"b\":1}");
  EXPECT_EQ(to_json(d.record(1)), "{\"c\":4,\"d\":3}");
  EXPECT_EQ(d.to_json(), "[{\"a\":2,\"b\":1},{\"c\":4,\"d\":3}]");
  EXPECT_EQ(d.to_ndjson(), "{\"a\":2,\"b\":1}\n{\"c\":4,\"d\":3}\n");
}

// A document keeps inline texts as slices of its text; the reader's records
// hold whole values. Both must read, and write as JSON, the same.
class DocumentCellsTest : public ::testing::TestWithParam<bool> {};

TEST_P(DocumentCellsTest, ReadAsTheReadersValues) {
  // Each document, plus one with CRLF line ends, typed fields and quoted texts, is parsed twice.
  // parse_lines_with keeps its own copy of the text, so its data pointer differs;
  // parse_lines_borrowing points into the caller's text. Documents that do not parse are skipped.
  std::vector<std::string> documents(std::begin(DOCUMENTS), std::end(DOCUMENTS));
  documents.push_back(
      "\xEF\xBB\xBF!kirvl 1\r\n!fields i(int); f(float); b(bool); s(string); u; n[block]\r\n"
      "+7; -.5; true; 'q'; \"x y\"\r\n  n\r\n    - \u00e9\r\n;\r\n-0; 1e3; false; \u00e9\u00a0; 'a'b'\r\n"
      "x; y; True; ''; '';extra\r\n 1;2\r\n");
  for (const std::string& text : documents) {
    auto parsed = parse_lines_with(text, GetParam());
    if (!parsed) continue;
    auto borrowing = parse_lines_borrowing(text, GetParam());
    ASSERT_TRUE(borrowing.has_value()) << text;
    auto started = ReaderCore::start(text, GetParam());
    ASSERT_TRUE(started.has_value()) << text;
    const KirvlDocument& d = *parsed;
    const KirvlDocument& borrowed = *borrowing;
    EXPECT_EQ(borrowed.text().data(), text.data());
    EXPECT_NE(d.text().data(), text.data());
    ReaderCore& reader = *started;
    std::string expected = "[";
    std::size_t i = 0;
    // The loop declares the record in its condition and stops at the first item that is not one. i
    // counts the records and must end equal to the document's size.
    for (auto item = reader.next_item(text); auto* record = std::get_if<KirvlRecord>(&item);
         item = reader.next_item(text), ++i) {
      ASSERT_LT(i, d.size()) << text;
      Value values = record_object(reader.state().field_lists[record->field_list], record->values);
      EXPECT_EQ(d.record(i), values) << text;
      EXPECT_EQ(borrowed.record(i), values) << text;
      if (i > 0) expected += ',';
      expected += to_json(values);
    }
    EXPECT_EQ(i, d.size()) << text;
    EXPECT_EQ(d.to_json(), expected + "]") << text;
    EXPECT_EQ(borrowed.to_json(), expected + "]") << text;
    // A copy reads from its own text, not from the original's.
    KirvlDocument copy = d;
    parsed = KirvlHardError{};
    EXPECT_EQ(copy.to_json(), expected + "]") << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Validating, DocumentCellsTest, ::testing::Bool());

TEST(ReaderCoreTest, EndsForGoodAfterAHardError) {
  // After the hard error on !bad, record 1 is never read, and every later call returns the end.
  std::string_view text = "!kirvl 1\n!fields a\n!bad\n1\n";
  auto started = ReaderCore::start(text, false);
  ReaderCore& reader = *started;
  EXPECT_TRUE(std::holds_alternative<KirvlHardError>(reader.next_item(text)));
  EXPECT_TRUE(std::holds_alternative<KirvlEnd>(reader.next_item(text)));
  EXPECT_TRUE(std::holds_alternative<KirvlEnd>(reader.next_item(text)));
}

TEST(FieldListTest, KeepsDeclarationsInOrder) {
  auto parsed = parse_field_list("!fields id(int); name[required, enum:a|b]; tags[block]", 7);
  ASSERT_TRUE(parsed.has_value());
  const FieldList& list = *parsed;
  EXPECT_EQ(list.line, 7u);
  EXPECT_EQ(list.arity, 2u);
  ASSERT_EQ(list.fields.size(), 3u);
  EXPECT_EQ(list.fields[0].type_hint, std::optional<std::string>("int"));
  EXPECT_TRUE(list.fields[1].constraints.required);
  EXPECT_EQ(list.fields[1].constraints.enum_values, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(list.fields[2].block);
  EXPECT_EQ(list.fields[2].effective_type(), nullptr);
}

// A text stream owns its text: the caller's copy may go at once.
TEST(KirvlTextStream, OwnsItsTextAndEndsAfterTheLastRecord) {
  // The text is moved in and the caller's string is then overwritten; the records must still read.
  // The loop stops at the first item that is not a record, and the next call must give the end.
  // values.at(1) is the name cell.
  std::string text = "!kirvl 1\n!fields id; name\n1; Ann\n2; Bo\n";
  auto opened = KirvlTextStream::open(std::move(text), false);
  text.assign("overwritten");
  ASSERT_TRUE(opened.has_value());
  KirvlTextStream& stream = *opened;
  std::vector<std::string> names;
  for (KirvlStreamItem item = stream.next(); std::holds_alternative<KirvlRecord>(item); item = stream.next()) {
    names.push_back(std::get<KirvlRecord>(item).values.at(1).as_string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo"}));
  EXPECT_TRUE(std::holds_alternative<KirvlEnd>(stream.next()));

  // Opening a text that declares version 9 fails.
  auto refused = KirvlTextStream::open("!kirvl 9\n", false);
  ASSERT_FALSE(refused.has_value());
}

}  // namespace
}  // namespace kirv
