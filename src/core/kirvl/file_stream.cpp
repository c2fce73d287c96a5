// Streaming a file record by record. Memory stays bounded by the record
// limit whatever the file holds: a line's bytes beyond the limit are read
// and counted, never kept.
#include <algorithm>
#include <cstring>
#include <vector>

#include "io/file_descriptor.hpp"
#include "kirvl/read_loop.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

constexpr std::size_t INITIAL_LINE_BYTES = 256;
// A line cut inside a character loses at most this many bytes of it.
constexpr int MAX_PARTIAL_CHARACTER_BYTES = 3;

std::string utf8_error_text(std::uint64_t line, std::string_view text) {
  auto error = unicode::first_utf8_error(text);
  std::string detail = error->error_length == 0
                           ? "incomplete utf-8 byte sequence from index " + std::to_string(error->valid_up_to)
                           : "invalid utf-8 sequence of " + std::to_string(error->error_length) + " bytes from index " +
                                 std::to_string(error->valid_up_to);
  return "line " + std::to_string(line) + " is not valid UTF-8 (\u00a73.1): " + detail;
}

// Lines of a file through one read buffer.
class KirvlStreamReader {
 public:
  KirvlStreamReader(int fd, std::size_t buffer_bytes) : fd_(fd), buffer_(buffer_bytes == 0 ? 1 : buffer_bytes) {
    line_.reserve(INITIAL_LINE_BYTES);
  }

  // true with a new current line, false at the end of the file.
  Result<bool> advance() {
    if (pushed_back_) {
      pushed_back_ = false;
      return true;
    }
    line_.clear();
    dropped_ = 0;
    bool any = false;
    char last = 0;
    while (true) {
      if (pos_ == end_) {
        auto n = read_some(fd_, buffer_.data(), buffer_.size());
        if (!n) return n.error();
        if (n.value() == 0) {
          if (!any) return false;
          break;
        }
        pos_ = 0;
        end_ = n.value();
      }
      any = true;
      const char* begin = buffer_.data() + pos_;
      const void* feed = std::memchr(begin, '\n', end_ - pos_);
      std::size_t length = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - begin) : end_ - pos_;
      keep(begin, length);
      if (length > 0) last = begin[length - 1];
      pos_ += length;
      if (feed) {
        ++pos_;
        break;
      }
    }
    if (last == '\r') {
      // The carriage return is the line's last byte, stored or not.
      if (dropped_ > 0) {
        --dropped_;
      } else {
        line_.pop_back();
      }
    }
    for (int i = 0; dropped_ > 0 && i < MAX_PARTIAL_CHARACTER_BYTES && !unicode::is_valid_utf8(line_); ++i) {
      line_.pop_back();
      ++dropped_;
    }
    if (!unicode::is_valid_utf8(line_)) return Failure{utf8_error_text(lines_read_ + 1, line_)};
    if (lines_read_ == 0 && std::string_view(line_).starts_with(unicode::BYTE_ORDER_MARK))
      line_.erase(0, unicode::BYTE_ORDER_MARK.size());
    ++lines_read_;
    return true;
  }

  void push_back() { pushed_back_ = true; }

  std::string_view line() const { return line_; }
  std::uint64_t line_number() const { return lines_read_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  void keep(const char* data, std::size_t length) {
    std::size_t room = MAX_KIRVL_RECORD_BYTES - line_.size();
    std::size_t kept = length < room ? length : room;
    line_.append(data, kept);
    dropped_ += length - kept;
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::string line_;
  std::uint64_t dropped_ = 0;
  std::uint64_t lines_read_ = 0;
  bool pushed_back_ = false;
};

// The read loop's line source over a file: a record's line and block are
// copied into buffers reused from record to record, since the line buffer
// moves on.
class FileLines {
 public:
  FileLines(int fd, std::size_t buffer_bytes) : reader_(fd, buffer_bytes) {
    record_line_.reserve(INITIAL_LINE_BYTES);
    block_.reserve(INITIAL_LINE_BYTES);
  }

  std::optional<SourceLine> read() {
    if (error_) return std::nullopt;
    auto advanced = reader_.advance();
    if (!advanced) {
      error_ = advanced.error();
      return std::nullopt;
    }
    if (!advanced.value()) return std::nullopt;
    return SourceLine{reader_.line(), reader_.line_number(), 0};
  }

  void push_back() { reader_.push_back(); }

  void begin_record(const SourceLine& line) {
    record_line_.assign(line.text);
    input_ = RecordInput{};
    input_.line_number = line.number;
    input_.size = line.text.size() + reader_.dropped();
    block_.clear();
    blanks_.clear();
    blank_bytes_ = 0;
    has_block_ = false;
    cut_ = record_line_.size() >= MAX_KIRVL_RECORD_BYTES;
  }

  // Blank lines belong to the block only when a block line follows them,
  // so they wait aside. One byte more than the record could still take is
  // enough to cut them at a character boundary later.
  void add_blank(const SourceLine& line) {
    if (!has_block_) return;  // before the first block line: not part of the block
    blank_bytes_ += 1 + line.text.size() + reader_.dropped();
    if (cut_) return;
    std::size_t cap = room() + 1;
    if (blanks_.size() < cap) {
      blanks_ += '\n';
      blanks_.append(line.text.substr(0, cap - std::min(cap, blanks_.size())));
    }
  }

  void add_block_line(const SourceLine& line) {
    if (!has_block_) input_.block_first_line = line.number;
    input_.size += blank_bytes_ + (has_block_ ? 1 : 0) + line.text.size() + reader_.dropped();
    if (has_block_) blanks_ += '\n';
    has_block_ = true;
    append_within(blanks_);
    append_within(line.text);
    blanks_.clear();
    blank_bytes_ = 0;
  }

  RecordInput record_input() {
    input_.line = record_line_;
    input_.block = block_;
    input_.truncated = input_.size > MAX_KIRVL_RECORD_BYTES;
    return input_;
  }

  const std::optional<Failure>& error() const { return error_; }

 private:
  // Bytes the block may still take within the record limit.
  std::size_t room() const { return MAX_KIRVL_RECORD_BYTES - record_line_.size() - block_.size(); }

  // Once the block has been cut, nothing more is kept: what is kept stays
  // a prefix of the block text.
  void append_within(std::string_view text) {
    if (cut_) return;
    std::size_t space = room();
    if (text.size() <= space) {
      block_.append(text);
    } else {
      block_.append(text.substr(0, unicode::floor_char_boundary(text, space)));
      cut_ = true;
    }
  }

  KirvlStreamReader reader_;
  std::optional<Failure> error_;
  std::string record_line_;
  std::string block_;
  std::string blanks_;  // "\n" before each held blank line
  std::uint64_t blank_bytes_ = 0;
  bool has_block_ = false;
  bool cut_ = false;
  RecordInput input_;
};

}  // namespace

struct KirvlFileStream::Impl {
  Impl(FileDescriptor file, bool validate, std::size_t buffer_bytes)
      : file(std::move(file)), lines(this->file.get(), buffer_bytes) {
    state.validate = validate;
  }

  FileDescriptor file;
  FileLines lines;
  ReaderState state;
  bool error_reported = false;
};

KirvlFileStream::Opened KirvlFileStream::open(const std::string& path, bool validate, std::size_t read_buffer_bytes) {
  FileDescriptor file(open_named(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return os_failure(errno);
  auto impl = std::make_unique<Impl>(std::move(file), validate, read_buffer_bytes);
  auto version = read_prologue(impl->state, impl->lines);
  if (impl->lines.error()) return KirvlIoError{*impl->lines.error()};
  if (!version) return std::move(version).error();
  return KirvlFileStream(std::move(impl));
}

KirvlStreamItem KirvlFileStream::next() {
  std::vector<Value> values;
  KirvlItem item = read_record(impl_->state, impl_->lines, values);
  if (auto* record = std::get_if<KirvlRecord>(&item)) {
    record->values = std::move(values);
    return std::move(*record);
  }
  if (auto* error = std::get_if<KirvlHardError>(&item)) return std::move(*error);
  // A failed read ends the input for the read loop; it is reported once, after
  // the record it cut short.
  if (impl_->lines.error() && !impl_->error_reported) {
    impl_->error_reported = true;
    return KirvlIoError{*impl_->lines.error()};
  }
  return KirvlEnd{};
}

const ReaderState& KirvlFileStream::state() const { return impl_->state; }

KirvlFileStream::KirvlFileStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KirvlFileStream::KirvlFileStream(KirvlFileStream&&) noexcept = default;
KirvlFileStream& KirvlFileStream::operator=(KirvlFileStream&&) noexcept = default;
KirvlFileStream::~KirvlFileStream() = default;

}  // namespace kirv
