// Tool mode: documents reshaped into the tool-call and schema shapes that
// language-model APIs expect.
#pragma once

#include "kirv/value.hpp"

namespace kirv {

// A call document gives {tool, params} from the key that sorts first; a
// schema document gives {tools: [{name, params}]} for every key in byte
// order. A root that is not an object is returned as it is.
Value reshape_tool_output(const Value& root, bool schema);

}  // namespace kirv
