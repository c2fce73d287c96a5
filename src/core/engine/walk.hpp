// The depth-first walk of a document that runs every key's chain and fills
// placeholders, and the masking of literal secrets before it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/chain.hpp"

namespace kirv::engine {

// Resolves every object below node (children before the keys holding
// them), then node's own chains, then its placeholders.
void resolve_value(Value& node, Resolution& run, std::string_view path, std::size_t depth);

// The text with its {path} and {path:include} placeholders filled from the
// root, the node's own keys and the include table; unchanged when nothing
// matched.
std::string interpolate(std::string_view text, const Object& node, const Resolution& run);

// Turns literal values of keys marked secret into secrets, so that nothing
// that reads them during resolution sees the text.
void mask_secret_literals(Value& node, const Metadata& metadata, std::string_view path);

}  // namespace kirv::engine
