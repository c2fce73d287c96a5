// Plug-in modules for tests: .wat text compiled with wat2wasm, either a
// fixture file or a module assembled from parts, so each case states only
// what makes it different.
#pragma once

#include <string>

namespace kirv::test_support {

// The bytes wat2wasm makes of wat; empty when it refuses the text.
// Without `check`, a module that does not validate is written as it is.
std::string wasm_from_wat(const std::string& wat, bool check = true);

// The compiled fixture tests/fixtures/plugins/<name>.wat (or a path
// relative to the source directory).
std::string fixture_wasm(const std::string& relative_path);

// The text as a .wat string literal, every byte escaped.
std::string wat_bytes(const std::string& bytes);

// A module whose exports return fixed texts: kirv_markers the `markers`
// text at offset 0, kirv_apply the `output` text at offset 4096. Any
// function can be replaced, or dropped by giving "-".
struct PluginParts {
  std::string imports;
  std::string markers = R"(["m"])";
  std::string output = R"({"value":1})";
  std::string memory = R"((memory (export "memory") 1))";
  std::string markers_func;  // default: returns the markers text
  std::string alloc_func = R"((func (export "kirv_alloc") (param i32) (result i32) (i32.const 1024)))";
  std::string apply_func;  // default: returns the output text
  std::string extra;
};
std::string plugin_wat(const PluginParts& parts);

// The default parts as changed by `change`.
PluginParts with(void (*change)(PluginParts&));

// A module and the message loading or applying it must fail with.
struct MessageCase {
  const char* name;
  PluginParts parts;
  const char* message;
  bool exact = true;  // else the message starts with this text
};
bool message_matches(const MessageCase& c, const std::string& message);

// Names parameterised tests after their case's `name`.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// (func (export "<name>") <signature> <body>)
std::string export_func(const std::string& name, const std::string& signature, const std::string& body);

// pointer << 32 | length as an i64.const instruction.
std::string packed(unsigned pointer, unsigned length);

}  // namespace kirv::test_support
