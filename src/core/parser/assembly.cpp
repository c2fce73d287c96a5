// Document assembly: walks the lines once, keeps the stack of open objects by
// indentation and hands every value to the sink for its container.
#include <string>

#include "kirv/parser.hpp"
#include "parser/directives.hpp"
#include "parser/line_index.hpp"
#include "parser/line_rules.hpp"
#include "parser/loss_reasons.hpp"
#include "parser/plain_line.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// Views in stack entries point into the text being parsed.
struct StackEntry {
  enum class Kind : std::uint8_t { Root, Key, ListItem };
  Kind kind;
  std::string_view key;   // Key: its name; ListItem: the list key
  std::size_t index = 0;  // ListItem: element index in that list
  std::int32_t indent;
  // The object this entry designates, resolved once when it is pushed:
  // the entry under `key` in the container below (for a ListItem, element
  // `index` of the array there), or null when that is not an object. While
  // the entry is on the stack no line can replace anything on its path
  // (that would need the stack popped below it), so the handle stays what a
  // walk from the root would find.
  TreeSink::Handle container;
};

struct OpenList {
  std::string_view key;
  std::int32_t indent;
  std::size_t container;
  // The array its items go to, looked up on the first item. Only a store
  // under the list key in the list's container can change it, and such a
  // store clears this (see stored()).
  std::optional<TreeSink::Handle> array;
};

struct OpenBlock {
  std::string_view key;
  std::size_t container;
  std::int32_t indent;
  bool keep_indentation;
  std::optional<std::size_t> base_indent;
  std::string text;
  bool cut = false;
};

class Assembler {
 public:
  Assembler(std::string_view text, ParseMode mode, TreeSink& sink)
      : directives_(mode == ParseMode::Fragment ? DirectiveLines::Drop : DirectiveLines::Apply),
        random_(mode == ParseMode::Document ? RandomHints::Draw : RandomHints::ReadUntyped),
        sink_(sink) {
    PreparedInput input = prepare_input(text, MAX_INPUT_BYTES);
    lines_ = LineIndex(input.text, MAX_LINES);
    result_.truncated = input.truncated || lines_.truncated();
    stack_.reserve(MAX_STACK_ENTRIES);
    stack_.push_back(StackEntry{StackEntry::Kind::Root, {}, 0, -1, sink_.root()});
    // A size cut beyond the line cut loses nothing more.
    if (lines_.truncated()) {
      lose(parse_loss::LINE_COUNT, MAX_LINES, 0);
    } else if (input.truncated) {
      lose(parse_loss::INPUT_SIZE, lines_.size() - 1, 0);
    }
  }

  ParseResult run() && {
    for (std::size_t i = 0; i < lines_.size(); ++i) process(i);
    close_block();
    return std::move(result_);
  }

 private:
  template <class Handler>
  friend void kirv::walk_line(const LineIndex&, std::size_t, DirectiveLines, LineWalk&, Handler&);

  void process(std::size_t i) {
    line_ = i;
    if (!plain_key_line(i)) walk_line(lines_, i, directives_, walk_, *this);
  }

  // Most lines of a document are `key value`: such a line is stored as
  // key_line would store it, without the general walk. Lines inside a block
  // string or a block comment take the walk.
  bool plain_key_line(std::size_t i) {
    if (block_ || walk_.in_block_comment) return false;
    std::string_view raw = lines_.line(i);
    const std::size_t indent = indentation(raw);
    const std::optional<PlainLine> line = read_plain_line(raw.substr(indent));
    if (!line || is_reserved_js_key(line->key)) return false;
    const auto d = static_cast<std::int32_t>(indent);
    close_list_at(d);
    close_levels(d);
    insert_value(top(), line->key, cast_scalar(line->value));
    return true;
  }

  // --- losses -------------------------------------------------------------

  // Notes a loss on line i (0-based). Its key path, built for the first loss
  // only, runs through the stack up to position `through`, then `key`.
  // Out of line: it must not weigh on the line loop it is called from.
  [[gnu::cold, gnu::noinline]] void lose(std::string_view reason, std::size_t i, std::size_t through,
                                         std::string_view key = {}) {
    LossReport& losses = result_.losses;
    if (!losses.wants_details()) {
      losses.count_another();
      return;
    }
    std::string path;
    for (std::size_t k = 1; k <= through; ++k) {
      if (!path.empty()) path += '.';
      path += stack_[k].key;
      if (stack_[k].kind == StackEntry::Kind::ListItem) path += '[' + std::to_string(stack_[k].index) + ']';
    }
    if (!key.empty()) {
      if (!path.empty()) path += '.';
      path += key;
    }
    losses.note(Loss{std::move(path), i + 1, std::string(reason)});
  }

  // The stack position a line indented by d would belong to.
  std::size_t position_for(std::int32_t d) const {
    std::size_t position = top();
    while (position > 0 && stack_[position].indent >= d) --position;
    return position;
  }

  // --- the line handler of walk_line ------------------------------------

  bool take_block_line(std::string_view raw, std::string_view t, std::int32_t d) {
    if (!block_) return false;
    if (d > block_->indent) {
      append_to_block(raw, t, d);
      return true;
    }
    close_block();
    return false;
  }

  bool directive(std::string_view t) {
    const std::size_t uses = result_.uses.size();
    const std::size_t includes = result_.includes.size();
    if (!apply_directive(t, result_)) return false;
    if (directive_argument(t, USE_DIRECTIVE) && result_.uses.size() == uses) lose(parse_loss::IGNORED_USE, line_, 0);
    if (directive_argument(t, INCLUDE_DIRECTIVE) && result_.includes.size() == includes) {
      lose(parse_loss::INCLUDE_COUNT, line_, 0);
    }
    return true;
  }

  void dropped_line(std::size_t i) { lose(parse_loss::UNREADABLE_LINE, i, 0); }

  void close_list_at(std::int32_t d) {
    if (list_ && d <= list_->indent) {
      list_.reset();
      pop_list_items(d);
    }
  }

  // --- containers -------------------------------------------------------

  void pop_list_items(std::int32_t d) {
    while (stack_.size() > 1 && stack_.back().kind == StackEntry::Kind::ListItem && stack_.back().indent >= d) {
      stack_.pop_back();
    }
  }

  void push_key(std::string_view key, std::int32_t d, TreeSink::Handle object) {
    ++pushes_;
    stack_.push_back(StackEntry{StackEntry::Kind::Key, key, 0, d, object});
  }

  void push_list_item(std::string_view list_key, std::size_t index, std::int32_t d) {
    TreeSink::Handle parent = stack_.back().container;
    TreeSink::Handle element = parent ? sink_.element_object(parent, list_key, index) : nullptr;
    ++pushes_;
    stack_.push_back(StackEntry{StackEntry::Kind::ListItem, list_key, index, d, element});
  }

  // The container designated by the stack entry at position; values bound
  // for a missing container are discarded.
  TreeSink::Handle container_at(std::size_t position) const { return stack_[position].container; }

  void insert_value(std::size_t position, std::string_view key, const Scalar& value) {
    if (TreeSink::Handle container = container_at(position)) {
      sink_.set(container, key, value);
      stored(container, key);
    } else {
      lose(parse_loss::CONTAINER_GONE, line_, position, key);
    }
  }

  std::size_t top() const { return stack_.size() - 1; }

  // Closes the objects a key line indented by d is no longer inside.
  void close_levels(std::int32_t d) {
    while (stack_.size() > 1 && stack_.back().indent >= d) stack_.pop_back();
  }

  // --- key lines --------------------------------------------------------

  void key_line(std::size_t i, std::string_view t, const ParsedLine& p, std::int32_t d) {
    if (is_reserved_js_key(p.key)) {
      lose(parse_loss::RESERVED_KEY, i, position_for(d), p.key);
      return;
    }
    close_levels(d);
    if (result_.active && (!p.markers.empty() || p.constraint_block || p.type_hint)) record_meta(t, p);

    if (p.value == "|" || p.value == "|+") {
      insert_value(top(), p.key, std::string_view());
      block_.emplace(OpenBlock{p.key, top(), d, p.value == "|+", std::nullopt, {}});
      return;
    }
    if (p.value.empty()) {
      if (has_list_marker(p)) {
        open_list(p.key, d);
        return;
      }
      auto next = next_content_line(lines_, i);
      if (next && is_list_item(next->text)) {
        open_list(p.key, d);
        return;
      }
      TreeSink::Handle container = container_at(top());
      TreeSink::Handle object = container ? sink_.set_object(container, p.key) : nullptr;
      if (container == nullptr) lose(parse_loss::CONTAINER_GONE, i, top(), p.key);
      stored(container, p.key);
      if (stack_.size() < MAX_STACK_ENTRIES) {
        push_key(p.key, d, object);
      } else if (next && next->indent > d && !comments::is_line_comment(next->text)) {
        lose(parse_loss::NESTING, i, top(), p.key);
      }
      return;
    }
    insert_value(top(), p.key, p.type_hint ? cast_typed_scalar(p.value, *p.type_hint, random_) : cast_scalar(p.value));
  }

  void open_list(std::string_view key, std::int32_t d) {
    if (TreeSink::Handle container = container_at(top())) {
      sink_.set_array(container, key);
    } else {
      lose(parse_loss::CONTAINER_GONE, line_, top(), key);
    }
    list_ = OpenList{key, d, top(), std::nullopt};
  }

  void record_meta(std::string_view t, const ParsedLine& p) {
    // A list item's object is filed under its list key: that is the path the
    // engine walks it under, and keeps its keys apart from the list's
    // siblings.
    if (meta_level_ == nullptr || meta_level_pushes_ != pushes_ || meta_level_depth_ != stack_.size()) {
      std::string path;
      for (std::size_t i = 1; i < stack_.size(); ++i) {
        if (!path.empty()) path += '.';
        path += stack_[i].key;
      }
      meta_level_ = &result_.metadata.find_or_insert(path);
      meta_level_pushes_ = pushes_;
      meta_level_depth_ = stack_.size();
    }
    Meta meta;
    meta.markers.assign(p.markers.begin(), p.markers.end());
    meta.args.assign(p.args.begin(), p.args.end());
    if (p.type_hint) meta.type_hint = std::string(*p.type_hint);
    if (p.constraint_block) meta.constraints = parse_constraints(*p.constraint_block);
    if (p.markers.size() == MAX_MARKERS && chain_goes_on(t, p.markers.back())) {
      lose(parse_loss::MARKER_COUNT, line_, top(), p.key);
    }
    meta.value_text = p.value;
    meta_level_->set(p.key, std::move(meta));
  }

  // Whether the line's marker chain continues past its last kept piece (a
  // view into t).
  static bool chain_goes_on(std::string_view t, std::string_view last) {
    std::size_t end = static_cast<std::size_t>(last.data() - t.data()) + last.size();
    return end < t.size() && t[end] == ':';
  }

  // --- list items -------------------------------------------------------

  // Called after every store into a container of the document.
  void stored(TreeSink::Handle container, std::string_view key) {
    if (list_ && key == list_->key && container == container_at(list_->container)) list_->array.reset();
  }

  void list_item(std::size_t i, std::string_view t, std::int32_t d) {
    if (!list_ || d <= list_->indent) {
      lose(parse_loss::ITEM_WITHOUT_LIST, i, 0);
      return;
    }
    pop_list_items(d);
    std::string_view item = strip_comment(unicode::trim(t.substr(2)));

    bool opens_object = item_opens_object(lines_, i, d);

    TreeSink::Handle container = container_at(list_->container);
    if (container != nullptr && !list_->array) list_->array = sink_.array_for_append(container, list_->key);
    TreeSink::Handle list = container ? *list_->array : nullptr;
    if (list == nullptr) {
      lose(parse_loss::CONTAINER_GONE, i, list_->container, list_->key);
      return;
    }
    if (sink_.array_size(list) >= MAX_LIST_ELEMENTS) {
      lose(parse_loss::LIST_SIZE, i, list_->container, list_->key);
      return;
    }

    if (!opens_object) {
      sink_.append(list, cast_scalar(item));
      return;
    }
    fill_item_object(sink_.append_object(list), item);
    if (stack_.size() < MAX_STACK_ENTRIES) {
      push_list_item(list_->key, sink_.array_size(list) - 1, d);
    } else {
      lose(parse_loss::NESTING, i, list_->container, list_->key);
    }
  }

  void fill_item_object(TreeSink::Handle object, std::string_view item) {
    // A record's first field is most often a plain `key value`.
    if (std::optional<PlainLine> plain = read_plain_line(item); plain && !is_reserved_js_key(plain->key)) {
      sink_.set(object, plain->key, cast_scalar(plain->value));
      return;
    }
    auto p = parse_line(item);
    if (!p) {
      sink_.set(object, "_val", cast_scalar(item));
    } else if (is_reserved_js_key(p->key)) {
      lose(parse_loss::RESERVED_KEY, line_, list_->container, list_->key);
      return;
    } else if (p->type_hint) {
      sink_.set(object, p->key, cast_typed_scalar(p->value, *p->type_hint, random_));
    } else if (!p->value.empty()) {
      sink_.set(object, p->key, cast_scalar(p->value));
    } else {
      sink_.set_object(object, p->key);
    }
  }

  // --- block strings ----------------------------------------------------

  void append_to_block(std::string_view raw, std::string_view t, std::int32_t d) {
    OpenBlock& block = *block_;
    if (block.text.size() >= MAX_BLOCK_BYTES) {
      block_cut(block);
      return;
    }
    if (!block.text.empty()) block.text += '\n';
    std::string_view content = t;
    if (block.keep_indentation) {
      if (!block.base_indent) block.base_indent = static_cast<std::size_t>(d);
      content = keep_indentation_content(raw, *block.base_indent);
    }
    std::size_t room = MAX_BLOCK_BYTES - block.text.size();
    if (content.size() > room) {
      content = content.substr(0, unicode::floor_char_boundary(content, room));
      block_cut(block);
    }
    block.text += content;
  }

  // One loss per block, however many of its lines the limit cut.
  void block_cut(OpenBlock& block) {
    result_.truncated = true;
    if (block.cut) return;
    block.cut = true;
    lose(parse_loss::BLOCK_SIZE, line_, block.container, block.key);
  }

  void close_block() {
    if (!block_) return;
    if (TreeSink::Handle container = container_at(block_->container)) {
      sink_.set_text(container, block_->key, std::move(block_->text));
      stored(container, block_->key);
    }
    block_.reset();
  }

  const DirectiveLines directives_;
  const RandomHints random_;
  TreeSink& sink_;
  LineIndex lines_;
  ParseResult result_;
  std::vector<StackEntry> stack_;
  std::optional<OpenList> list_;
  std::optional<OpenBlock> block_;
  LineWalk walk_;
  std::size_t line_ = 0;  // the line being processed
  // The metadata level of the last recorded key. With no push since, a
  // stack of the same depth is the same stack, so consecutive keys of one
  // object share the level without rebuilding their path. Levels live in
  // the map's deque, which keeps them in place as others are added.
  std::uint64_t pushes_ = 0;
  KeyMap<Meta>* meta_level_ = nullptr;
  std::uint64_t meta_level_pushes_ = 0;
  std::size_t meta_level_depth_ = 0;
};

}  // namespace

ParseResult parse_into(std::string_view text, ParseMode mode, TreeSink& sink) {
  return Assembler(text, mode, sink).run();
}

}  // namespace kirv
