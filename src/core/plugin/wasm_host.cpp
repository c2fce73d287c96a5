// The plug-in host on wabt's interpreter (with wasm_session, the only files
// that see it). A module is read and validated once. Every application runs
// in an instance of its own: a new one, or one kept from an earlier
// application and put back into the state it had right after
// instantiation, so nothing one application does is seen by another, and
// applications on several threads never share an instance.
#include <wabt/binary-reader.h>
#include <wabt/interp/binary-reader-interp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>

#include "kirv/plugin.hpp"
#include "plugin/protocol.hpp"
#include "plugin/wasm_session.hpp"

namespace kirv {

namespace wi = wabt::interp;
using plugin::Session;
using plugin::WasmCode;

struct WasmMarkerModule::Compiled {
  WasmCode code;
  // Sessions restored to the state right after instantiation, for later
  // applications: the one part of a loaded module that changes.
  mutable plugin::SessionPool pool;
};

namespace {

constexpr std::uint64_t WASM_PAGE_BYTES = 65536;
constexpr std::uint64_t MAX_PLUGIN_MEMORY_PAGES = MAX_PLUGIN_MEMORY_BYTES / WASM_PAGE_BYTES;
// A call pushes its function's locals in one instruction, outside what
// fuel counts, and the interpreter bounds only the number of frames (about
// 1600), not the values they hold: without this bound one function
// declaring 2^28 locals takes gigabytes. With it the locals of a full call
// stack stay near the memory cap.
constexpr std::uint64_t MAX_PLUGIN_FUNCTION_LOCALS = 2048;

void cap_limits(wabt::Limits& limits, std::uint64_t cap) {
  limits.max = limits.has_max ? std::min<std::uint64_t>(limits.max, cap) : cap;
  limits.has_max = true;
}

// A module's initial sizes are allocated at every instantiation, so they
// are checked against the caps there.
std::optional<std::string> check_initial_sizes(const wi::ModuleDesc& desc) {
  for (const wi::MemoryDesc& memory : desc.memories) {
    if (memory.type.limits.initial > MAX_PLUGIN_MEMORY_PAGES) {
      return "memory of " + std::to_string(memory.type.limits.initial) + " pages exceeds the limit of " +
             std::to_string(MAX_PLUGIN_MEMORY_PAGES) + " pages";
    }
  }
  // The cap holds for all tables together: thousands of tables each under
  // it would still take gigabytes.
  std::uint64_t elements = 0;
  for (const wi::TableDesc& table : desc.tables) {
    if (table.type.limits.initial > MAX_PLUGIN_TABLE_ELEMENTS) {
      return "table of " + std::to_string(table.type.limits.initial) + " elements exceeds the limit of " +
             std::to_string(MAX_PLUGIN_TABLE_ELEMENTS) + " elements";
    }
    elements += table.type.limits.initial;
    if (elements > MAX_PLUGIN_TABLE_ELEMENTS) {
      return "tables of " + std::to_string(elements) + " elements in all exceed the limit of " +
             std::to_string(MAX_PLUGIN_TABLE_ELEMENTS) + " elements";
    }
  }
  return std::nullopt;
}

// The module layout the data count check reads: the header, then sections
// of a one-byte id and a LEB128 payload size.
constexpr std::size_t WASM_HEADER_BYTES = 8;
constexpr unsigned char DATA_SECTION_ID = 11;
constexpr unsigned char DATA_COUNT_SECTION_ID = 12;
// A data segment takes at least its mode and its size, a byte each.
constexpr std::uint64_t MIN_DATA_SEGMENT_BYTES = 2;
constexpr int MAX_U32_LEB128_BYTES = 5;

// An unsigned LEB128 of at most 32 bits at pos, which it passes; nothing
// when it is malformed or runs past the end.
std::optional<std::uint32_t> read_u32_leb128(std::string_view bytes, std::size_t& pos) {
  std::uint64_t value = 0;
  for (int i = 0; i < MAX_U32_LEB128_BYTES && pos < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[pos++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      if (value > UINT32_MAX) return std::nullopt;
      return static_cast<std::uint32_t>(value);
    }
  }
  return std::nullopt;
}

// The interpreter reserves room for as many data segments as the data count
// section declares before it reads one, so five bytes could ask for hundreds
// of gigabytes. A count the data section's size cannot hold is refused before
// the module is read; malformed sections are left to the reader.
std::optional<std::string> check_data_count(std::string_view bytes) {
  std::optional<std::uint32_t> declared;
  std::uint64_t data_section_bytes = 0;
  std::size_t pos = WASM_HEADER_BYTES;
  while (pos < bytes.size()) {
    const auto id = static_cast<unsigned char>(bytes[pos++]);
    const auto size = read_u32_leb128(bytes, pos);
    if (!size || *size > bytes.size() - pos) break;
    // A repeated section is an error the reader finds only after acting on
    // the first, so the largest count and section are the ones that count.
    std::size_t payload = pos;
    if (id == DATA_COUNT_SECTION_ID) {
      const auto count = read_u32_leb128(bytes, payload);
      if (count && (!declared || *count > *declared)) declared = count;
    }
    if (id == DATA_SECTION_ID) data_section_bytes = std::max<std::uint64_t>(data_section_bytes, *size);
    pos += *size;
  }
  if (!declared || *declared <= data_section_bytes / MIN_DATA_SEGMENT_BYTES) return std::nullopt;
  return "data count " + std::to_string(*declared) + " is more than a data section of " +
         std::to_string(data_section_bytes) + " bytes can hold";
}

std::optional<std::string> check_locals(const wi::ModuleDesc& desc) {
  for (std::size_t i = 0; i < desc.funcs.size(); ++i) {
    std::uint64_t count = 0;
    for (const wi::LocalDesc& local : desc.funcs[i].locals) count += local.count;
    if (count > MAX_PLUGIN_FUNCTION_LOCALS) {
      return "function " + std::to_string(i) + " declares " + std::to_string(count) + " locals (max " +
             std::to_string(MAX_PLUGIN_FUNCTION_LOCALS) + ")";
    }
  }
  return std::nullopt;
}

const wi::FuncType MARKERS_TYPE({}, {wabt::Type::I64});

// The bytes at a packed location, or null when they lie outside memory.
const char* located(wi::Memory& memory, const plugin::Location& at) {
  if (std::uint64_t{at.pointer} + at.length > memory.ByteSize()) return nullptr;
  return reinterpret_cast<const char*>(memory.UnsafeData()) + at.pointer;
}

Result<std::vector<std::string>> discover_markers(Session& session) {
  auto markers = session.function("kirv_markers", MARKERS_TYPE);
  if (!markers) return Failure{"missing kirv_markers export: " + markers.error().message};
  wi::Values results;
  if (auto trap = session.call(markers.value(), {}, results)) return Failure{"kirv_markers() call failed: " + *trap};
  const plugin::Location at = plugin::unpack(results[0].Get<wi::u64>());
  if (!plugin::valid_length(at)) return Failure{"kirv_markers() returned invalid length"};
  wi::Memory* memory = session.memory();
  if (memory == nullptr) return Failure{"WASM module missing memory export"};
  const char* bytes = located(*memory, at);
  if (bytes == nullptr) return Failure{"kirv_markers() returned out-of-bounds pointer"};
  return plugin::read_marker_list(std::string_view(bytes, at.length));
}

Result<WasmCode> compile(std::string_view bytes) {
  WasmCode compiled;
  wabt::Errors errors;
  // Custom sections carry nothing the host reads, so a malformed one is
  // not an error, as the WebAssembly specification has it.
  wabt::ReadBinaryOptions options(wabt::Features(), nullptr, false, true, false);
  if (auto too_many = check_data_count(bytes)) return Failure{"WASM compile error: " + *too_many};
  if (wabt::Failed(wi::ReadBinaryInterp("plugin.wasm", bytes.data(), bytes.size(), options, &errors, &compiled.desc))) {
    return Failure{"WASM compile error: " + (errors.empty() ? std::string("invalid module") : errors.front().message)};
  }
  if (auto too_many = check_locals(compiled.desc)) return Failure{"WASM compile error: " + *too_many};
  if (!compiled.desc.starts.empty()) compiled.start = compiled.desc.starts.front().func_index;
  compiled.desc.starts.clear();
  for (wi::MemoryDesc& memory : compiled.desc.memories) cap_limits(memory.type.limits, MAX_PLUGIN_MEMORY_PAGES);
  // Each table may grow by an equal share of the room the initial sizes
  // leave, so that together they stay within the cap.
  std::uint64_t initial = 0;
  for (const wi::TableDesc& table : compiled.desc.tables) initial += table.type.limits.initial;
  const std::uint64_t share = initial >= MAX_PLUGIN_TABLE_ELEMENTS || compiled.desc.tables.empty()
                                  ? 0
                                  : (MAX_PLUGIN_TABLE_ELEMENTS - initial) / compiled.desc.tables.size();
  for (wi::TableDesc& table : compiled.desc.tables) cap_limits(table.type.limits, table.type.limits.initial + share);
  return compiled;
}

Result<Value> apply_in(Session& session, std::string_view marker, const std::vector<std::string>& args,
                       const Value& value) {
  const std::string input = plugin::apply_input(marker, args, value);
  if (input.size() > MAX_PLUGIN_MESSAGE_BYTES) return Failure{"marker input too large"};
  const plugin::ApplyExports& exports = session.apply_exports();
  wi::Memory* memory = exports.memory;
  if (memory == nullptr) return Failure{"WASM module missing memory export"};
  const auto& alloc = exports.alloc;
  if (!alloc) return Failure{"missing kirv_alloc export: " + alloc.error().message};
  const auto& apply = exports.apply;
  if (!apply) return Failure{"missing kirv_apply export: " + apply.error().message};

  const auto length = static_cast<wi::u32>(input.size());
  wi::Values results;
  if (auto trap = session.call(alloc.value(), {wi::Value::Make(length)}, results)) {
    return Failure{"kirv_alloc failed: " + *trap};
  }
  const auto offset = static_cast<std::int32_t>(results[0].Get<wi::u32>());
  if (offset < 0 || static_cast<std::uint64_t>(offset) + length > memory->ByteSize()) {
    return Failure{"memory write failed: " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                   " do not fit in a memory of " + std::to_string(memory->ByteSize()) + " bytes"};
  }
  std::memcpy(memory->UnsafeData() + offset, input.data(), length);

  results.clear();
  if (auto trap = session.call(apply.value(), {wi::Value::Make(static_cast<wi::u32>(offset)), wi::Value::Make(length)},
                               results)) {
    return Failure{"kirv_apply failed: " + *trap};
  }
  const plugin::Location at = plugin::unpack(results[0].Get<wi::u64>());
  if (!plugin::valid_length(at)) return Failure{"kirv_apply returned invalid length"};
  // kirv_apply may have grown the memory: look at its size now.
  const char* bytes = located(*memory, at);
  if (bytes == nullptr) return Failure{"kirv_apply returned out-of-bounds pointer"};
  return plugin::read_apply_output(marker, std::string_view(bytes, at.length));
}

// A new session right after instantiation, or the detail of why the
// module cannot be instantiated.
Result<std::unique_ptr<Session>> fresh_session(const WasmCode& code, std::chrono::nanoseconds run_time) {
  const wi::ModuleDesc& desc = code.desc;
  if (!desc.imports.empty()) {
    const wi::ImportType& import = desc.imports.front().type;
    return Failure{"unknown import \"" + import.module + "\".\"" + import.name + "\" (plug-ins receive no imports)"};
  }
  if (auto too_large = check_initial_sizes(desc)) return Failure{*too_large};
  auto session = std::make_unique<Session>(run_time);
  if (auto detail = session->instantiate(code)) return Failure{*detail};
  return session;
}

// The interpreter allocates what a module asks for within the caps, and
// its containers may throw; whatever it throws is this call's failure, as
// nothing may cross the core's interface.
template <class Work>
auto guarded(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& error) {
    return Failure{std::string("WASM host failure: ") + error.what()};
  }
}

}  // namespace

WasmMarkerModule::WasmMarkerModule(std::unique_ptr<const Compiled> compiled, std::vector<std::string> markers)
    : compiled_(std::move(compiled)), markers_(std::move(markers)) {}
WasmMarkerModule::WasmMarkerModule(WasmMarkerModule&&) noexcept = default;
WasmMarkerModule& WasmMarkerModule::operator=(WasmMarkerModule&&) noexcept = default;
WasmMarkerModule::~WasmMarkerModule() = default;

Result<WasmMarkerModule> WasmMarkerModule::from_bytes(std::string_view bytes, std::chrono::nanoseconds run_time) {
  if (bytes.size() > MAX_WASM_MODULE_BYTES) {
    return Failure{plugin::module_too_large(bytes.size())};
  }
  return guarded([&]() -> Result<WasmMarkerModule> {
    auto code = compile(bytes);
    if (!code) return code.error();
    auto owned = std::make_unique<Compiled>();
    owned->code = std::move(code.value());
    auto session = fresh_session(owned->code, run_time);
    if (!session) return Failure{"WASM instantiation error: " + session.error().message};
    session.value()->capture();
    auto markers = discover_markers(*session.value());
    if (!markers) return markers.error();
    if (session.value()->restore()) owned->pool.give(std::move(session.value()));
    return WasmMarkerModule(std::move(owned), std::move(markers.value()));
  });
}

Result<Value> WasmMarkerModule::apply(std::string_view marker, const std::vector<std::string>& args, const Value& value,
                                      std::chrono::nanoseconds run_time) const {
  return guarded([&]() -> Result<Value> {
    std::unique_ptr<Session> session = compiled_->pool.take();
    if (session) {
      if (auto detail = session->rearm(run_time)) return Failure{"WASM instantiation error: " + *detail};
    } else {
      auto made = fresh_session(compiled_->code, run_time);
      if (!made) return Failure{"WASM instantiation error: " + made.error().message};
      session = std::move(made.value());
      session->capture();
    }
    auto result = apply_in(*session, marker, args, value);
    if (session->restore()) compiled_->pool.give(std::move(session));
    return result;
  });
}

}  // namespace kirv
