// Reading the files a document names: confined to the base directory,
// size-limited, counted against the resolution's file budget; documents
// are parsed and, when active, resolved one include level deeper against
// their own directory.
#pragma once

#include <string>
#include <string_view>

#include "engine/resolve_options.hpp"
#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv::engine {

// The options a document included from the confined path resolves under.
ResolveOptions nested_options(const ResolveOptions& options, const std::string& confined);

// The include limit of the options has been reached.
bool include_depth_reached(const ResolveOptions& options);

// The contents of the file at `written` and its confined path. A failure's
// message is the confinement, size, budget or read text (including, for
// text, "not UTF-8").
struct ReadFile {
  std::string confined;
  std::string text;
};
enum class FileKind { Text, Bytes };
Result<ReadFile> read_confined(std::string_view written, const ResolveOptions& options, FileKind kind = FileKind::Text);

// The document at `written`, parsed and not yet resolved.
struct ReadDocument {
  std::string confined;
  ParseResult document;
};
Result<ReadDocument> read_document(std::string_view written, const ResolveOptions& options);

// The root of the document at `written`, resolved when active.
Result<Value> load_included(std::string_view written, const ResolveOptions& options);

}  // namespace kirv::engine
