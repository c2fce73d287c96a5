// Tool mode: documents reshaped into the tool-call and schema shapes that
// language-model APIs expect.
#pragma once

#include "kirv/value.hpp"

namespace kirv {

// A call document gives {tool, params} from the key that sorts first; a
// schema document gives {tools: [{name, params}]} for every key in byte
// order. A root that is not an object is returned as it is. What a call
// leaves out (the keys after the tool, a tool value that is no object) goes
// to *losses when given.
Value reshape_tool_output(const Value& root, bool schema, LossReport* losses = nullptr);

}  // namespace kirv
