/*
 * Reads the files a document names: each path goes through jail_path and check_file_size, then is
 * charged to the resolution's file and byte budget. read_document parses the text and merges parse
 * losses into the budget, tagged with the written path. load_included resolves an active document
 * under nested_options, one include level deeper and based at the included file's own directory.
 */
#include "engine/includes.hpp"

#include <filesystem>

#include "engine/budget.hpp"
#include "engine/confinement.hpp"
#include "kirv/engine.hpp"
#include "kirv/io.hpp"
#include "kirv/parser.hpp"
#include "util/unicode.hpp"

namespace kirv::engine {

ResolveOptions nested_options(const ResolveOptions& options, const std::string& confined) {
  ResolveOptions nested = options;
  nested.include_depth = options.include_depth + 1;
  // A name with no directory part has an empty parent, so the outer base path is kept.
  std::string parent = std::filesystem::path(confined).parent_path().string();
  if (!parent.empty()) nested.base_path = unicode::to_valid_utf8(parent);
  return nested;
}

bool include_depth_reached(const ResolveOptions& options) {
  return options.include_depth >= options.max_include_depth_or_default();
}

Result<ReadFile> read_confined(std::string_view written, const ResolveOptions& options, FileKind kind) {
  auto confined = jail_path(options.base_path_or_default(), written);
  if (!confined) return confined.error();
  std::string& path = confined.value();
  if (auto size_checked = check_file_size(path); !size_checked) return std::move(size_checked).error();
  ResolutionBudget* budget = options.budget.get();
  // The limits are checked before the read, so the read that crosses the byte limit still
  // succeeds; only the reads after it fail.
  if (budget && (budget->files >= MAX_FILES_PER_RESOLUTION || budget->bytes >= MAX_FILE_BYTES_PER_RESOLUTION)) {
    return Failure{"SECURITY: too many files read (max " + std::to_string(MAX_FILES_PER_RESOLUTION) + " files, " +
                   std::to_string(MAX_FILE_BYTES_PER_RESOLUTION) + " bytes per resolution)"};
  }
  auto text = kind == FileKind::Text ? read_text_file(path) : read_file_bytes(path);
  if (!text) return Failure{fmt_io_err(text.error(), written)};
  // Only successful reads are counted against the budget.
  if (budget) {
    budget->files += 1;
    budget->bytes += text.value().size();
  }
  return ReadFile{std::move(path), std::move(text.value())};
}

Result<ReadDocument> read_document(std::string_view written, const ResolveOptions& options) {
  auto file = read_confined(written, options);
  if (!file) return file.error();
  ReadDocument read{std::move(file.value().confined), parse_with(file.value().text, ParseMode::Document)};
  if (options.budget && !read.document.losses.empty()) {
    options.budget->losses.merge(located(read.document.losses, "'" + std::string(written) + "'"));
  }
  return read;
}

Result<Value> load_included(std::string_view written, const ResolveOptions& options) {
  auto read = read_document(written, options);
  if (!read) return read.error();
  ParseResult& document = read.value().document;
  // An inactive document's root is returned as parsed.
  if (document.active) resolve(document, nested_options(options, read.value().confined));
  return std::move(document.root);
}

}  // namespace kirv::engine

namespace kirv {

// Trailing slashes are dropped first, so "a/b/" behaves like "a/b" and gives "a". "/x" has its
// slash at 0 and keeps it, giving "/". "x" gives an empty string. "" and "/" give nullopt.
std::optional<std::string> document_directory(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path == "/") return std::nullopt;
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace kirv
