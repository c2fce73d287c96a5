// Markers that read the files a document names: include/import, watch,
// fallback.
#include <sys/stat.h>

#include <filesystem>

#include "engine/budget.hpp"
#include "engine/chain.hpp"
#include "engine/confinement.hpp"
#include "engine/includes.hpp"
#include "engine/values.hpp"
#include "io/file_descriptor.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "util/unicode.hpp"

namespace kirv::engine {
namespace {

// Builds the depth error text from the caller's prefix and the configured limit; with the prefix
// "INCLUDE_ERR: " and a limit of 8, the result is "INCLUDE_ERR: max include depth (8) exceeded".
std::string depth_exceeded(std::string_view prefix, const Options& options) {
  return std::string(prefix) + "max include depth (" + std::to_string(options.max_include_depth_or_default()) +
         ") exceeded";
}

std::optional<Value> copy_at(const Value& from, std::string_view path) {
  // The value is copied out because callers pass a parse tree that lives only in their own scope.
  // A path that walk_path cannot follow gives nullopt.
  const Value* found = walk_path(from, path);
  return found ? std::optional<Value>(*found) : std::nullopt;
}

std::optional<std::string> extension_of(const std::string& path) {
  // Only the last component is looked at, so a dot in a directory name never counts: "a.d/file"
  // has no extension, while "x.tar.gz" gives "gz" and ".env" gives "env".
  std::string name = std::filesystem::path(path).filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  // An extension that is not valid UTF-8 is treated like no extension, so the content is read as a
  // document rather than as JSON.
  if (!unicode::is_valid_utf8(extension)) return std::nullopt;
  return extension;
}

}  // namespace

std::optional<Value> extract_from_file_content(std::string_view text, std::string_view path,
                                               const std::optional<std::string>& extension, LossReport* losses) {
  // The test is exact and case-sensitive, so "JSON" goes to the document parser. A JSON parse
  // failure gives nullopt and reports no losses.
  if (extension && *extension == "json") {
    auto parsed = read_json(text);
    if (!parsed) return std::nullopt;
    return copy_at(parsed.value(), path);
  }
  ParseResult document = parse_with(text, ParseMode::Document);
  // Losses are merged only when the caller asks for them, and they cover the whole document, not
  // just the member at path.
  if (losses) losses->merge(document.losses);
  return copy_at(document.root, path);
}

void apply_include(const KeyContext& k) {
  const Value& written = k.slot;
  if (!written.is_string()) return;
  // The depth check runs before any lookup or read, so a nested include past the limit stores the
  // error text instead of reading anything.
  if (include_depth_reached(k.options())) {
    k.store(depth_exceeded("INCLUDE_ERR: ", k.options()));
    return;
  }
  // The reuse applies only to top-level keys (empty path) already listed in run.key_includes, and
  // it relies on each such name also having an entry in run.includes.
  if (k.path.empty() && k.run.key_includes.contains(std::string(k.key))) {
    // Reading it again would double the work at every include level.
    k.store_copy(*k.run.includes.find_value(k.key));
    return;
  }
  // Any load failure becomes text with the INCLUDE_ERR prefix rather than stopping the run.
  auto included = load_included(written.as_string(), k.options());
  k.store(included ? std::move(included.value()) : Value("INCLUDE_ERR: " + included.error().message));
}

Flow apply_watch(const KeyContext& k) {
  const Value& written = k.slot;
  if (!written.is_string()) return Flow::Continue;
  if (include_depth_reached(k.options())) {
    k.store(depth_exceeded("WATCH_ERR: ", k.options()));
    return Flow::End;
  }
  const std::string path = written.as_string();
  auto file = read_confined(path, k.options());
  if (!file) {
    // A file that is there but cannot be read lets the chain go on.
    const bool read_failed = !file.error().message.starts_with("SECURITY: ");
    k.store("WATCH_ERR: " + file.error().message);
    return read_failed ? Flow::Continue : Flow::End;
  }
  const std::string& text = file.value().text;
  // With a watch argument, the stored value is the member at that path, or Null when it is
  // missing. Without one, it is the whole file with surrounding whitespace trimmed.
  if (auto member = marker_argument(k.meta, "watch")) {
    // The member is read from the whole document, so what its parse cut is
    // told as an include's would be, whether or not the member was hit.
    LossReport losses;
    // The extension is taken from the confined path, so JSON is detected on the file actually
    // read.
    auto found = extract_from_file_content(text, *member, extension_of(file.value().confined), &losses);
    // Losses are recorded only when a budget exists, and they are tagged with the path as written,
    // in single quotes.
    if (k.options().budget && !losses.empty()) k.options().budget->losses.merge(located(losses, "'" + path + "'"));
    k.store(found ? std::move(*found) : Value(Null{}));
  } else {
    k.store(std::string(unicode::trim(text)));
  }
  return Flow::Continue;
}

void apply_fallback(const KeyContext& k) {
  // A missing or empty fallback argument leaves the value untouched.
  std::string_view fallback = marker_argument(k.meta, "fallback").value_or(std::string_view());
  if (fallback.empty()) return;
  const Value& current = k.slot;
  // Null and the empty string are replaced outright. Other non-string values are kept as they are.
  if (current.kind() == Value::Kind::Null) {
    k.store(std::string(fallback));
    return;
  }
  if (!current.is_string()) return;
  if (current.as_string().empty()) {
    k.store(std::string(fallback));
    return;
  }
  // Any other string is taken as a path under the base path. It is replaced by the fallback when
  // confinement refuses it or stat fails, for example when the file does not exist.
  auto confined = jail_path(k.options().base_path_or_default(), current.as_string());
  struct stat info{};
  if (!confined || stat_named(confined.value(), &info) != 0) k.store(std::string(fallback));
}

}  // namespace kirv::engine
