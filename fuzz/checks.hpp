// The properties each fuzz target checks on one input. They live apart from
// the libFuzzer entry so that the regression tests replay stored findings
// through exactly the same checks. A broken property aborts with a message.
#pragma once

#include <string_view>

namespace kirv::fuzz {

// Parse, the direct text-to-JSON path against the value tree, and the
// writers on what was read.
void text_parser(std::string_view input);
// The JSON reader; canonical JSON of what it read reads back to itself.
void json_reader(std::string_view input);
// The .kirvb decoder and the writers on what it decoded.
void kirvb_decoder(std::string_view input);
// The KIRVL reader in memory and as a file stream, which must agree; what it
// accepted is written back and must read back to the same records.
void kirvl(std::string_view input);
// The formatter keeps the reading and settles in one run; diff of the two
// halves of the input.
void format_and_diff(std::string_view input);
// Resolution of an active document over a base directory of fuzzed files,
// a fuzzed environment and a plug-in package.
void engine(std::string_view input);
// The WebAssembly host: load the bytes, apply every marker they report.
void wasm_host(std::string_view input);
// Text to .kirvb to text, and text to canonical JSON to the JSON reader.
void differential(std::string_view input);

}  // namespace kirv::fuzz
