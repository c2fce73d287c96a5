// What a reader cut or a writer could not keep. Readers and writers note each
// loss as they meet it; callers tell the user once per call (or refuse, in
// strict mode) with the first place and how many there were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace kirv {

struct Loss {
  std::string path;      // dotted key path, empty for the document as a whole
  std::size_t line = 0;  // 1-based line of the input where known, 0 otherwise
  std::string reason;    // what was lost, e.g. "text '42' reads back as an int"
};

class LossReport {
 public:
  // Only the first loss is kept whole; later ones are counted, so noting a
  // loss costs nothing once one is known.
  void note(Loss loss) {
    if (count_++ == 0) first_ = std::move(loss);
  }
  // For callers that build the loss lazily: true when this one would be the first.
  bool wants_details() const noexcept { return count_ == 0; }
  void count_another() noexcept { ++count_; }

  void merge(const LossReport& other) {
    if (other.count_ == 0) return;
    if (count_ == 0) first_ = other.first_;
    count_ += other.count_;
  }

  bool empty() const noexcept { return count_ == 0; }
  std::size_t count() const noexcept { return count_; }
  const Loss& first() const noexcept { return first_; }

 private:
  Loss first_;
  std::size_t count_ = 0;
};

// Key paths as losses name them: keys joined by '.', list elements as
// "[index]" after their list's key ("servers[2].host").
void append_path_key(std::string& path, std::string_view key);
void append_path_index(std::string& path, std::size_t index);

// "{function}: {reason} at key 'a.b' (line 3); 4 places in all", the text of
// the warning and of the strict mode's ValueError. An empty report gives "".
std::string describe_loss(std::string_view function, const LossReport& report);

// The report with " in {where}" after its first reason, for losses of one of
// several inputs (an included file, the second text of a diff).
LossReport located(const LossReport& report, std::string_view where);

}  // namespace kirv
