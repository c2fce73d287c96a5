// The formatter reads the lines with the parser's own structural rules (the
// same stack of open objects, list context, block strings and block
// comments), so that the tree it sorts and writes out is the tree the
// parser sees: lines nested under a list item stay in the item, "|+" blocks
// and blocks marked after a tab or before a comment stay blocks, comments
// never end a body, and lines the parser ignores are left out. Line texts
// are kept as written, trimmed.
#include "kirv/format.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kirv/parser.hpp"
#include "parser/directives.hpp"
#include "parser/line_index.hpp"
#include "parser/line_rules.hpp"
#include "tools/flat_reading.hpp"
#include "tools/same_reading.hpp"
#include "util/lowercase.hpp"
#include "util/unicode.hpp"
#include "writers/output_buffer.hpp"

namespace kirv {
namespace {

using NodeId = std::uint32_t;
constexpr NodeId ROOT = 0;
// Where lines go whose container the parser cannot find: an item's object
// looked up from a stack whose top is not the list's container, and
// everything nested in such a place. They are left out.
constexpr NodeId DISCARDED = UINT32_MAX;
constexpr std::size_t INDENT_WIDTH = 2;

struct FmtNode {
  std::string_view text;         // the trimmed line; "|+" content keeps its extra indentation
  std::string_view key;          // duplicates of a key keep their order
  std::vector<NodeId> children;  // key lines of the object it opens
  std::vector<NodeId> items;     // list items or block content lines, in input order
  // The "- " line that made an empty-valued key a list. When no item was
  // taken (it sat no deeper than the key), it is written back at the key's
  // indentation, where the parser drops it again, so the key still reads as
  // an empty list.
  std::optional<std::string_view> list_opener;
  // An empty-valued key read as an object. With no children it reads back
  // as one only when the line after it is no "- " line.
  bool opens_object = false;
};

// Directives whose effect is a document flag; they are written first.
bool is_header_directive(std::string_view t) { return is_flag_directive(t) || t.starts_with(MODE_DIRECTIVE); }

class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text) {
    PreparedInput input = prepare_input(text, MAX_INPUT_BYTES);
    lines_ = LineIndex(input.text, MAX_LINES);
    // At most one node per line; growing by doubling would copy them all.
    nodes_.reserve(lines_.size() + 1);
    nodes_.emplace_back();
    stack_.push_back({-1, ROOT, false});
  }

  void run() {
    for (std::size_t i = 0; i < lines_.size(); ++i) process(i);
  }

  std::vector<FmtNode>& nodes() { return nodes_; }
  const std::vector<std::string_view>& header() const { return header_; }
  // Every line taken is a top-level key with a value of its own: no
  // directive, list, block string or object.
  bool flat() const { return flat_; }

 private:
  struct Open {
    std::int32_t indent;
    NodeId node;  // the object (key or list item) whose key lines nest here
    bool list_item;
  };
  struct OpenList {
    std::int32_t indent;
    NodeId node;
    NodeId container;
    // A key line storing under the list's key in its container replaces the
    // array; the parser discards the items that follow.
    bool replaced = false;
  };
  struct OpenBlock {
    std::int32_t indent;
    NodeId node;
    bool keep_indentation;
    std::optional<std::size_t> base_indent;
  };

  template <class Handler>
  friend void kirv::walk_line(const LineIndex&, std::size_t, DirectiveLines, LineWalk&, Handler&);

  void process(std::size_t i) { walk_line(lines_, i, DirectiveLines::Apply, walk_, *this); }

  // --- the line handler of walk_line ------------------------------------

  bool take_block_line(std::string_view raw, std::string_view t, std::int32_t d) {
    if (!block_) return false;
    if (d > block_->indent) {
      block_content(raw, t, d);
      return true;
    }
    block_.reset();
    return false;
  }

  void close_list_at(std::int32_t d) {
    if (list_ && d <= list_->indent) {
      list_.reset();
      pop_list_items(d);
    }
  }

  // Directives act wherever they stand, except that a mode line switches
  // active mode from its line on; keeping them in document order in the
  // header keeps the mode the document ends in, and a second format finds
  // them where the first put them.
  bool directive(std::string_view t) {
    ParseResult scratch;
    if (!apply_directive(t, scratch)) return false;
    flat_ = false;
    if (is_header_directive(t)) {
      header_.push_back(t);
    } else {
      // One key for every line of a kind: the order of includes decides
      // which of two with the same alias wins.
      NodeId node = add_node(t, t.substr(0, unicode::find_whitespace(t)));
      nodes_[ROOT].children.push_back(node);
    }
    return true;
  }

  NodeId add_node(std::string_view text, std::string_view key) {
    nodes_.push_back(FmtNode{text, key, {}, {}, std::nullopt});
    return static_cast<NodeId>(nodes_.size() - 1);
  }

  void push(std::int32_t d, NodeId node, bool list_item) {
    if (stack_.size() < MAX_STACK_ENTRIES) stack_.push_back({d, node, list_item});
  }

  void pop_list_items(std::int32_t d) {
    while (stack_.size() > 1 && stack_.back().indent >= d && stack_.back().list_item) stack_.pop_back();
  }

  void key_line(std::size_t i, std::string_view t, const ParsedLine& p, std::int32_t d) {
    if (is_reserved_js_key(p.key)) return;
    while (stack_.size() > 1 && stack_.back().indent >= d) stack_.pop_back();
    NodeId container = stack_.back().node;
    NodeId node = DISCARDED;
    if (container != DISCARDED) {
      node = add_node(t, p.key);
      nodes_[container].children.push_back(node);
      if (list_ && list_->container == container && nodes_[list_->node].key == p.key) list_->replaced = true;
    }

    if (p.value == "|" || p.value == "|+") {
      flat_ = false;
      block_ = OpenBlock{d, node, p.value == "|+", std::nullopt};
      return;
    }
    if (!p.value.empty()) return;
    flat_ = false;
    if (has_list_marker(p)) {
      list_ = OpenList{d, node, container};
      return;
    }
    auto next = next_content_line(lines_, i);
    if (next && is_list_item(next->text)) {
      if (node != DISCARDED) nodes_[node].list_opener = next->text;
      list_ = OpenList{d, node, container};
      return;
    }
    if (node != DISCARDED) nodes_[node].opens_object = true;
    push(d, node, false);
  }

  void list_item(std::size_t i, std::string_view t, std::int32_t d) {
    flat_ = false;
    if (!list_ || d <= list_->indent) return;
    pop_list_items(d);
    if (list_->node == DISCARDED || list_->replaced || nodes_[list_->node].items.size() >= MAX_LIST_ELEMENTS) return;
    bool opens_object = item_opens_object(lines_, i, d);
    NodeId item = add_node(t, t);
    nodes_[list_->node].items.push_back(item);
    // The item's object is looked up in the container on top of the stack,
    // which holds it only when that is the list's own container.
    if (opens_object) push(d, stack_.back().node == list_->container ? item : DISCARDED, true);
  }

  // "|+" content keeps what lies beyond the first line's indentation.
  void block_content(std::string_view raw, std::string_view t, std::int32_t d) {
    OpenBlock& block = *block_;
    if (block.node == DISCARDED) return;
    std::string_view content = t;
    if (block.keep_indentation) {
      if (!block.base_indent) block.base_indent = static_cast<std::size_t>(d);
      content = keep_indentation_content(raw, *block.base_indent);
    }
    NodeId line = add_node(content, content);
    nodes_[block.node].items.push_back(line);
  }

  LineIndex lines_;
  std::vector<FmtNode> nodes_;
  std::vector<Open> stack_;
  std::optional<OpenList> list_;
  std::optional<OpenBlock> block_;
  LineWalk walk_;
  std::vector<std::string_view> header_;
  bool flat_ = true;
};

// A line's text up to its first white space.
std::string_view first_word(std::string_view text) { return text.substr(0, text.find_first_of(" \t\n\v\f\r")); }

// The node text up to its first white space, in lower case. Most keys are
// lower case already and are used in place; the others are lowered into
// `lowered`, whose elements never move.
std::string_view sort_key(std::string_view text, std::deque<std::string>& lowered) {
  std::string_view word = first_word(text);
  bool as_is = std::all_of(word.begin(), word.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && !(byte >= 'A' && byte <= 'Z');
  });
  if (as_is) return word;
  std::string& key = lowered.emplace_back();
  unicode::append_lowercase(key, word);
  return key;
}

// Whether the node's sort key is a function of its key alone: two lines of
// one key then share a sort key.
bool sorts_by_key(const FmtNode& node) { return first_word(node.text) == node.key; }

// A level whose sort keys rise strictly, each a function of its key, holds
// no key twice and is in order already: formatted text, the common input,
// needs no sort.
bool in_order(const std::vector<FmtNode>& nodes, const std::vector<NodeId>& level, std::deque<std::string>& lowered) {
  std::string_view previous;
  for (std::size_t i = 0; i < level.size(); ++i) {
    const FmtNode& node = nodes[level[i]];
    if (!sorts_by_key(node)) return false;
    std::string_view key = sort_key(node.text, lowered);
    if (i > 0 && !(previous < key)) return false;
    previous = key;
  }
  return true;
}

// The first eight bytes of a key as a number that orders as they do: keys
// whose heads differ compare without reading the text.
std::uint64_t key_head(std::string_view key) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
  }
  return head;
}

struct SortEntry {
  std::uint64_t head;     // the sort key's first bytes, compared before it
  std::string_view sort;  // the sort key of the key's first line
  std::string_view key;
  std::uint32_t group_first;
};

// Entries stay in input order (an entry's index is its position); the sorts
// move these 16-byte ranks instead, which compare by their heads alone
// unless two heads are equal.
struct Rank {
  std::uint64_t head;
  std::uint32_t entry;
};

// Orders ranks by head, then by tail(entry) and position.
template <class Tail>
void sort_ranks(std::vector<Rank>& ranks, const std::vector<SortEntry>& entries, Tail tail) {
  auto before = [&](const Rank& a, const Rank& b) {
    if (a.head != b.head) return a.head < b.head;
    return std::tuple_cat(tail(entries[a.entry]), std::tie(a.entry)) <
           std::tuple_cat(tail(entries[b.entry]), std::tie(b.entry));
  };
  if (!std::is_sorted(ranks.begin(), ranks.end(), before)) std::sort(ranks.begin(), ranks.end(), before);
}

std::vector<Rank> ranks_of(const std::vector<SortEntry>& entries) {
  std::vector<Rank> ranks(entries.size());
  for (std::uint32_t i = 0; i < entries.size(); ++i) ranks[i] = {entries[i].head, i};
  return ranks;
}

// Entries in input order take the sort key and position of their key's
// first line.
void group_by_map(std::vector<SortEntry>& entries) {
  EntryMap<std::string_view, std::uint32_t> first_of_key;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    SortEntry& entry = entries[i];
    const std::uint32_t* first = first_of_key.find_value(entry.key);
    if (first == nullptr) {
      first_of_key.append_new(entry.key, i);
      continue;
    }
    const SortEntry& group = entries[*first];
    entry.head = group.head;
    entry.sort = group.sort;
    entry.group_first = *first;
  }
}

// When every sort key is a function of the key, lines of one key share it
// already, and sorting by key as well brings them together: no map, which
// at hundreds of thousands of keys costs a cache miss a line. Lines of one
// key share a head, so only lines whose heads tie are compared by key.
void group_by_sorting(std::vector<SortEntry>& entries, std::vector<Rank>& ranks) {
  sort_ranks(ranks, entries, [](const SortEntry& e) { return std::tie(e.sort, e.key); });
  for (std::size_t i = 1; i < ranks.size(); ++i) {
    if (ranks[i].head != ranks[i - 1].head) continue;
    SortEntry& entry = entries[ranks[i].entry];
    const SortEntry& previous = entries[ranks[i - 1].entry];
    if (entry.key == previous.key) entry.group_first = previous.group_first;
  }
}

// Whether ranks sorted from entries that all sort by key rise strictly: the
// level in_order() finds in order, read from the entries at hand rather than
// from nodes and lines visited out of place.
bool rising(const std::vector<Rank>& ranks, const std::vector<SortEntry>& entries) {
  for (std::size_t i = 1; i < ranks.size(); ++i) {
    if (ranks[i].head != ranks[i - 1].head) continue;
    if (!(entries[ranks[i - 1].entry].sort < entries[ranks[i].entry].sort)) return false;
  }
  return true;
}

// Orders one level by sort key, equal keys in input order. Lines of the same
// key move together and keep their order, since the last one wins. Says
// whether the sorted level is in order, which a second sort then leaves as
// it is.
bool sort_level(std::vector<FmtNode>& nodes, std::vector<NodeId>& level) {
  if (level.size() < 2) return level.empty() || sorts_by_key(nodes[level[0]]);
  std::deque<std::string> lowered;
  if (in_order(nodes, level, lowered)) return true;
  std::vector<SortEntry> entries;
  entries.reserve(level.size());
  bool by_key = true;
  for (std::uint32_t i = 0; i < level.size(); ++i) {
    const FmtNode& node = nodes[level[i]];
    std::string_view sort = sort_key(node.text, lowered);
    entries.push_back({key_head(sort), sort, node.key, i});
    by_key = by_key && sorts_by_key(node);
  }
  std::vector<Rank> ranks;
  if (by_key) {
    ranks = ranks_of(entries);
    group_by_sorting(entries, ranks);
  } else {
    group_by_map(entries);
    ranks = ranks_of(entries);
  }
  sort_ranks(ranks, entries, [](const SortEntry& e) { return std::tie(e.sort, e.group_first); });
  const std::vector<NodeId> original = level;
  for (std::size_t i = 0; i < level.size(); ++i) level[i] = original[ranks[i].entry];
  return by_key && rising(ranks, entries);
}

// Whether the last line written for the node is an empty object's key.
bool ends_in_empty_object(const std::vector<FmtNode>& nodes, NodeId id) {
  const FmtNode& node = nodes[id];
  if (!node.items.empty() || node.list_opener) return false;
  if (node.children.empty()) return node.opens_object;
  return ends_in_empty_object(nodes, node.children.back());
}

// An item followed by another item must not end in an empty object's key,
// which the next "- " line would turn into a list (and the items after it
// would be lost). The last sibling that ends otherwise moves to the end of
// its level, unless a later line has its key; when none can, the same is
// tried one level down. An item whose lines all end so keeps its order.
void settle_item_end(std::vector<FmtNode>& nodes, NodeId id) {
  std::vector<NodeId>& level = nodes[id].children;
  if (level.empty() || !ends_in_empty_object(nodes, level.back())) return;
  EntryMap<std::string_view, bool> later_keys;
  later_keys.set(nodes[level.back()].key, true);
  for (std::size_t j = level.size() - 1; j-- > 0;) {
    std::string_view key = nodes[level[j]].key;
    if (later_keys.find_value(key) == nullptr && !ends_in_empty_object(nodes, level[j])) {
      auto moving = level.begin() + static_cast<std::ptrdiff_t>(j);
      std::rotate(moving, moving + 1, level.end());
      return;
    }
    later_keys.set(key, true);
  }
  settle_item_end(nodes, level.back());
}

// Says whether the sorted top level is in order (see sort_level).
bool sort_tree(std::vector<FmtNode>& nodes) {
  const bool top_in_order = sort_level(nodes, nodes[ROOT].children);
  for (std::size_t i = 1; i < nodes.size(); ++i) sort_level(nodes, nodes[i].children);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].items.size() < 2) continue;
    for (std::size_t k = 0; k + 1 < nodes[i].items.size(); ++k) settle_item_end(nodes, nodes[i].items[k]);
  }
  return top_in_order;
}

class Emitter {
 public:
  Emitter(const std::vector<FmtNode>& nodes, OutputBuffer& out) : nodes_(nodes), out_(out) {}

  void emit(const std::vector<NodeId>& level, std::size_t width) {
    for (NodeId id : level) {
      const FmtNode& node = nodes_[id];
      line(width, node.text);
      if (node.items.empty() && node.list_opener) line(width, *node.list_opener);
      emit(node.children, width + INDENT_WIDTH);
      for (NodeId item : node.items) {
        line(width + INDENT_WIDTH, nodes_[item].text);
        emit(nodes_[item].children, width + 2 * INDENT_WIDTH);
      }
      if (width == 0 && !(node.children.empty() && node.items.empty())) out_.put('\n');
    }
  }

 private:
  void line(std::size_t width, std::string_view text) {
    out_.fill(width, ' ');
    out_.write(text);
    out_.put('\n');
  }

  const std::vector<FmtNode>& nodes_;
  OutputBuffer& out_;
};

struct Layout {
  std::string text;
  // For a flat document whose sorted level a second run keeps as it is:
  // its keys as read, in input order.
  std::optional<std::vector<std::string_view>> flat_keys;
};

// The keys of a flat document in input order.
std::vector<std::string_view> keys_in_input_order(const std::vector<FmtNode>& nodes) {
  std::vector<std::string_view> keys;
  keys.reserve(nodes.size() - 1);
  for (std::size_t i = 1; i < nodes.size(); ++i) keys.push_back(nodes[i].key);
  return keys;
}

Layout canonical_layout(std::string_view text) {
  TreeBuilder builder(text);
  builder.run();
  std::vector<FmtNode>& nodes = builder.nodes();
  const bool top_in_order = sort_tree(nodes);

  Layout layout;
  std::string& out = layout.text;
  out.reserve(text.size() + text.size() / 4);
  {
    OutputBuffer buffer(out);
    for (std::string_view line : builder.header()) {
      buffer.write(line);
      buffer.put('\n');
    }
    if (!builder.header().empty()) buffer.put('\n');
    Emitter(nodes, buffer).emit(nodes[ROOT].children, 0);
  }
  // Only line feeds are trimmed: every line is trimmed already except an
  // empty list opener ("- "), which must stay one.
  while (!out.empty() && out.back() == '\n') out.pop_back();
  out += '\n';
  // A flat document has no other level, and a second layout sorts nothing
  // at a level in order.
  if (builder.flat() && top_in_order) layout.flat_keys = keys_in_input_order(nodes);
  return layout;
}

// A flat document's layout is each of its lines alone on a line of its own,
// at the top level, in sorted order. It reads as the input does when the
// parser reads the input as those very lines (flat_reading_losses) and reads
// the whole of the output, and it formats to itself when its level stays
// sorted: all that without a second parse.
std::optional<LossReport> proven_losses(std::string_view text, const Layout& layout) {
  if (!layout.flat_keys) return std::nullopt;
  PreparedInput output = prepare_input(layout.text, MAX_INPUT_BYTES);
  if (output.truncated || output.text.size() != layout.text.size()) return std::nullopt;
  return flat_reading_losses(text, *layout.flat_keys);
}

}  // namespace

// The layout is checked rather than trusted: a few arrangements the parser
// reads through its stack (an item's lines after a deeper empty object, an
// item whose object gets no line, a late "!active" before keys with markers)
// have no canonical form. Such a text is given back as written, which reads
// the same and formats to itself.
std::string format_kirv(std::string_view text, LossReport* losses) {
  Layout layout = canonical_layout(text);
  if (auto proven = proven_losses(text, layout)) {
    if (losses) *losses = std::move(*proven);
    return std::move(layout.text);
  }
  std::string out = std::move(layout.text);
  ParseResult input = parse_with(text, ParseMode::DocumentNoRandom);
  // The output reads as the input does, so what the input's reading lost is
  // what the formatted text loses.
  if (losses) *losses = std::move(input.losses);
  if (!same_reading(input, parse_with(out, ParseMode::DocumentNoRandom)) || canonical_layout(out).text != out) {
    out.assign(text);
    if (out.empty() || out.back() != '\n') out += '\n';
  }
  return out;
}

}  // namespace kirv
