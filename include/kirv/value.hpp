// The document model shared by every subsystem: the value tree, per-key
// metadata of active documents, engine options and the parse result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kirv/entry_map.hpp"
#include "kirv/loss.hpp"
#include "kirv/result.hpp"

namespace kirv {

// Every map of the model keyed by text; see EntryMap.
template <class T>
using KeyMap = EntryMap<std::string, T>;

struct Null {
  friend bool operator==(Null, Null) noexcept { return true; }
};

struct Secret {
  std::string text;
};

// A heap cell with value semantics. Containers live behind one so that
// their addresses stay put while the arrays and maps holding them grow; the
// parser keeps handles to open containers and relies on that.
template <class T>
class Box {
 public:
  Box() : ptr_(std::make_unique<T>()) {}
  explicit Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() noexcept { return *ptr_; }
  const T& operator*() const noexcept { return *ptr_; }
  T* operator->() noexcept { return ptr_.get(); }
  const T* operator->() const noexcept { return ptr_.get(); }

 private:
  std::unique_ptr<T> ptr_;
};

// An optional value held on the heap, for members seldom present in
// structs kept by the hundred thousand: absent, it costs a pointer and a flag.
template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  // Not explicit: a value is assigned to it as to a std::optional.
  OptionalBox(T value) : box_(Box<T>(std::move(value))) {}

  bool has_value() const noexcept { return box_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  T& emplace() { return *box_.emplace(); }
  T& operator*() noexcept { return **box_; }
  const T& operator*() const noexcept { return **box_; }
  T* operator->() noexcept { return &**box_; }
  const T* operator->() const noexcept { return &**box_; }

 private:
  std::optional<Box<T>> box_;
};

class Value;
class Object;
using Array = std::vector<Value>;

class Value {
 public:
  // The alternatives are in the format's declared variant order.
  enum class Kind : std::uint8_t { String, Int, Float, Bool, Null, Array, Object, Secret };
  using Storage = std::variant<std::string, std::int64_t, double, bool, Null, Box<Array>, Box<Object>, Secret>;

  Value() : storage_(Null{}) {}
  Value(std::string s) : storage_(std::move(s)) {}
  Value(std::string_view s) : storage_(std::string(s)) {}
  Value(const char* s) : storage_(std::string(s)) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Value(I i) : storage_(static_cast<std::int64_t>(i)) {}
  Value(double d) : storage_(d) {}
  Value(bool b) : storage_(b) {}
  Value(Null n) : storage_(n) {}
  Value(Array a) : storage_(Box<Array>(std::move(a))) {}
  Value(Object o);
  Value(Secret s) : storage_(std::move(s)) {}

  Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_object() const noexcept { return kind() == Kind::Object; }
  bool is_array() const noexcept { return kind() == Kind::Array; }

  const std::string& as_string() const { return std::get<std::string>(storage_); }
  std::string& as_string() { return std::get<std::string>(storage_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(storage_); }
  double as_float() const { return std::get<double>(storage_); }
  bool as_bool() const { return std::get<bool>(storage_); }
  const Array& as_array() const { return *std::get<Box<Array>>(storage_); }
  Array& as_array() { return *std::get<Box<Array>>(storage_); }
  const Object& as_object() const { return *std::get<Box<Object>>(storage_); }
  Object& as_object() { return *std::get<Box<Object>>(storage_); }
  const Secret& as_secret() const { return std::get<Secret>(storage_); }

  Object* if_object() noexcept {
    auto* box = std::get_if<Box<Object>>(&storage_);
    return box ? &**box : nullptr;
  }
  Array* if_array() noexcept {
    auto* box = std::get_if<Box<Array>>(&storage_);
    return box ? &**box : nullptr;
  }

  const Storage& storage() const noexcept { return storage_; }

  friend bool operator==(const Value& a, const Value& b);

 private:
  Storage storage_;
};

// The map of an object value; see EntryMap for its ordering and lookup.
class Object : public EntryMap<std::string, Value> {
 public:
  friend bool operator==(const Object& a, const Object& b);
};

inline Value::Value(Object o) : storage_(Box<Object>(std::move(o))) {}

struct Constraints {
  std::optional<double> min;
  std::optional<double> max;
  std::optional<std::string> type_name;
  std::optional<std::string> pattern;
  std::optional<std::vector<std::string>> enum_values;
  bool required = false;
  bool readonly = false;
};

struct Meta {
  std::vector<std::string> markers;
  std::vector<std::string> args;
  std::optional<std::string> type_hint;
  // Few keys declare constraints, and inline they would be half of every
  // key's metadata.
  OptionalBox<Constraints> constraints;
  // The value text as written on the key line, before any type hint.
  std::string value_text;
};

inline constexpr std::string_view DEFAULT_BASE_PATH = ".";
inline constexpr std::string_view DEFAULT_REGION = "US";
inline constexpr std::string_view DEFAULT_LANG = "en";
inline constexpr std::string_view DEFAULT_PACKAGES_DIR = "./kirv_packages";
inline constexpr std::size_t DEFAULT_MAX_INCLUDE_DEPTH = 16;

struct Options {
  std::optional<KeyMap<std::string>> env;
  std::optional<std::string> base_path;
  std::optional<std::string> region;
  std::optional<std::string> lang;
  std::optional<std::string> packages_dir;
  std::optional<std::size_t> max_include_depth;

  std::string_view base_path_or_default() const { return base_path ? *base_path : DEFAULT_BASE_PATH; }
  std::string_view region_or_default() const { return region ? *region : DEFAULT_REGION; }
  std::string_view lang_or_default() const { return lang ? *lang : DEFAULT_LANG; }
  std::string_view packages_dir_or_default() const { return packages_dir ? *packages_dir : DEFAULT_PACKAGES_DIR; }
  std::size_t max_include_depth_or_default() const { return max_include_depth.value_or(DEFAULT_MAX_INCLUDE_DEPTH); }
};

struct UseDirective {
  std::string package;
  std::string alias;
};

struct IncludeDirective {
  std::string path;
  std::string alias;
};

// Per-key metadata: parent path, then key name.
using Metadata = KeyMap<KeyMap<Meta>>;

struct ParseResult {
  std::vector<IncludeDirective> includes;
  std::vector<UseDirective> uses;
  Value root = Value(Object{});
  Metadata metadata;
  bool active = false;
  bool locked = false;
  bool tool = false;
  bool schema = false;
  bool llm = false;
  bool truncated = false;
  // What the parser cut or discarded of what the text says: limits reached,
  // lines whose container has gone, lines it cannot read.
  LossReport losses;
};

}  // namespace kirv
