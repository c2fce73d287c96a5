/*
 * Runs one plug-in module on wabt's interpreter under a fuel budget and a wall-clock deadline, and
 * lets a finished session be reset so another application can reuse it. instantiate builds the
 * module and instance and runs the start function through call. capture then snapshots the state
 * that restore later copies back, and rearm refills the fuel and restarts the clock. call marks
 * the session interrupted until the function returns, and restore refuses an interrupted session.
 * SessionPool hands idle sessions out under a mutex, last in first out, and keeps at most
 * MAX_IDLE_SESSIONS of them.
 */
#include "plugin/wasm_session.hpp"

#include <algorithm>
#include <cstring>

#include "kirv/plugin.hpp"

namespace kirv::plugin {

namespace {

// The thread runs this many instructions between fuel and clock checks; a
// call is charged whole slices, so it costs its instruction count rounded
// up to one. Small enough that a slice of bulk memory instructions cannot
// outlast the run time by much.
constexpr int FUEL_SLICE = 256;
// A session is kept only while copying its memories back costs less than
// a fresh instance: beyond this the zero-filled pages of a new one are
// cheaper than restoring, and idle sessions would hold much memory.
constexpr std::uint64_t MAX_KEPT_MEMORY_BYTES = 1024 * 1024;
// Idle sessions kept per module: one for each thread applying it at once,
// up to this many; further threads instantiate afresh.
constexpr std::size_t MAX_IDLE_SESSIONS = 8;

// The exact signatures apply_exports requires of kirv_alloc, (i32) -> (i32), and of kirv_apply,
// (i32, i32) -> (i64).
const wi::FuncType ALLOC_TYPE({wabt::Type::I32}, {wabt::Type::I32});
const wi::FuncType APPLY_TYPE({wabt::Type::I32, wabt::Type::I32}, {wabt::Type::I64});

std::string out_of_fuel() { return "out of fuel (" + std::to_string(WASM_FUEL) + " instructions)"; }
std::string out_of_time() { return "run time limit exceeded (" + std::to_string(MAX_PLUGIN_RUN_TIME.count()) + " ms)"; }

// Renders a type for error text: APPLY_TYPE gives "(i32, i32) -> (i64)".
std::string signature(const wi::FuncType& type) {
  auto list = [](const wi::ValueTypes& types) {
    std::string text = "(";
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (i > 0) text += ", ";
      text += types[i].GetName();
    }
    return text + ")";
  };
  return list(type.params) + " -> " + list(type.results);
}

}  // namespace

// Everything an application can change in an instance without creating
// objects in the store, as it was right after instantiation.
struct Session::Pristine {
  std::vector<std::vector<wi::u8>> memories;
  std::vector<std::pair<wi::Global*, wi::Value>> globals;  // the mutable ones
  std::vector<wi::RefVec> tables;
  std::vector<wi::DataSegment> datas;
  std::vector<wi::ElemSegment> elems;
  wi::Store::ObjectList::Index objects = 0;
  std::uint64_t fuel = 0;
  bool clock_checked = false;
};

// The clock starts here, so instantiation and the start function count against the run time.
Session::Session(std::chrono::nanoseconds run_time) : thread_(store_), fuel_(WASM_FUEL) { start_clock(run_time); }

Session::~Session() = default;

void Session::start_clock(std::chrono::nanoseconds run_time) {
  // A longer request is cut down to MAX_PLUGIN_RUN_TIME, and a zero run time gives a deadline that
  // has already passed.
  deadline_ = std::chrono::steady_clock::now() + std::min<std::chrono::nanoseconds>(run_time, MAX_PLUGIN_RUN_TIME);
}

std::optional<std::string> Session::instantiate(const WasmCode& code) {
  module_ = wi::Module::New(store_, code.desc);
  wi::Trap::Ptr trap;
  instance_ = wi::Instance::Instantiate(store_, module_.ref(), {}, &trap);
  if (!instance_) return trap ? trap->message() : std::string("instantiation failed");
  if (code.start) {
    // The start index refers to the instance's functions. Running it through call puts it under
    // the same fuel and deadline, and its failure text becomes instantiate's.
    wi::DefinedFunc::Ptr start = store_.UnsafeGet<wi::DefinedFunc>(instance_->funcs()[*code.start]);
    wi::Values results;
    return call(start, {}, results);
  }
  return std::nullopt;
}

Result<wi::DefinedFunc::Ptr> Session::function(std::string_view name, const wi::FuncType& expected) {
  auto found = export_ref(name, wabt::ExternalKind::Func);
  if (!found) return found.error();
  // An export that is not a DefinedFunc, such as a host function, is rejected.
  if (!store_.Is<wi::DefinedFunc>(found.value()))
    return Failure{"export \"" + std::string(name) + "\" is not defined in the module"};
  wi::DefinedFunc::Ptr func = store_.UnsafeGet<wi::DefinedFunc>(found.value());
  const wi::FuncType& type = func->type();
  if (type.params != expected.params || type.results != expected.results) {
    return Failure{"export \"" + std::string(name) + "\" has type " + signature(type) + ", expected " +
                   signature(expected)};
  }
  return func;
}

wi::Memory* Session::memory() {
  auto found = export_ref("memory", wabt::ExternalKind::Memory);
  // A missing export and an export of the wrong kind both give null; the lookup's message is
  // dropped.
  return found ? store_.UnsafeGet<wi::Memory>(found.value()).get() : nullptr;
}

const ApplyExports& Session::apply_exports() {
  // Looked up once; later calls return the cached results, failed lookups included.
  if (!exports_) {
    exports_.emplace(ApplyExports{memory(), function("kirv_alloc", ALLOC_TYPE), function("kirv_apply", APPLY_TYPE)});
  }
  return *exports_;
}

std::optional<std::string> Session::call(const wi::DefinedFunc::Ptr& func, const wi::Values& params,
                                         wi::Values& results) {
  // Cleared only when the call returns: every other way out leaves frames.
  interrupted_ = true;
  const wi::FuncType& type = func->type();
  wi::Trap::Ptr trap;
  thread_.PushValues(type.params, params);
  if (thread_.PushCall(*func, &trap) == wi::RunResult::Trap) return trap->message();
  while (fuel_ > 0) {
    // Fuel is spent a whole slice at a time. With 600 left the slices are 256, 256 and 88, and
    // then the loop ends.
    const int slice = static_cast<int>(std::min<std::uint64_t>(fuel_, FUEL_SLICE));
    fuel_ -= static_cast<std::uint64_t>(slice);
    switch (thread_.Run(slice, &trap)) {
      case wi::RunResult::Ok:
        // Recorded so that rearm knows the run so far depended on the clock.
        clock_checked_ = true;
        if (std::chrono::steady_clock::now() > deadline_) return out_of_time();
        continue;
      case wi::RunResult::Return:
        thread_.PopValues(type.results, &results);
        interrupted_ = false;
        return std::nullopt;
      case wi::RunResult::Trap:
        return trap->message();
      case wi::RunResult::Exception:
        return std::string("uncaught exception");
    }
  }
  // Every slice came back Ok before the function returned, and interrupted_ stays true.
  return out_of_fuel();
}

void Session::capture() {
  auto pristine = std::make_unique<Pristine>();
  // Sizes add up across all memories. Sixteen 64 KiB pages come to exactly 1 MiB and are kept,
  // while seventeen exceed the cap. In that case pristine_ stays null and restore refuses.
  std::uint64_t bytes = 0;
  for (wi::Ref ref : instance_->memories()) {
    wi::Memory::Ptr memory = store_.UnsafeGet<wi::Memory>(ref);
    bytes += memory->ByteSize();
    if (bytes > MAX_KEPT_MEMORY_BYTES) return;
    const wi::u8* data = memory->UnsafeData();
    pristine->memories.emplace_back(data, data + memory->ByteSize());
  }
  for (wi::Ref ref : instance_->globals()) {
    wi::Global::Ptr global = store_.UnsafeGet<wi::Global>(ref);
    // Immutable globals cannot change, so only mutable ones are saved.
    if (global->type().mut == wi::Mutability::Var) pristine->globals.emplace_back(global.get(), global->Get());
  }
  for (wi::Ref ref : instance_->tables()) pristine->tables.push_back(store_.UnsafeGet<wi::Table>(ref)->elements());
  pristine->datas = instance_->datas();
  pristine->elems = instance_->elems();
  // restore cannot remove objects an application created, so it compares this count.
  pristine->objects = store_.object_count();
  // This is the fuel left after the start function, so rearm charges that usage again.
  pristine->fuel = fuel_;
  pristine->clock_checked = clock_checked_;
  pristine_ = std::move(pristine);
}

bool Session::restore() {
  if (!pristine_ || interrupted_ || store_.object_count() != pristine_->objects) return false;
  const wi::RefVec& memories = instance_->memories();
  for (std::size_t i = 0; i < memories.size(); ++i) {
    wi::Memory::Ptr memory = store_.UnsafeGet<wi::Memory>(memories[i]);
    const std::vector<wi::u8>& bytes = pristine_->memories[i];
    // A memory that grew cannot be shrunk back, so the session is refused.
    if (memory->ByteSize() != bytes.size()) return false;
    std::memcpy(memory->UnsafeData(), bytes.data(), bytes.size());
  }
  const wi::RefVec& tables = instance_->tables();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    wi::Table::Ptr table = store_.UnsafeGet<wi::Table>(tables[i]);
    const wi::RefVec& elements = pristine_->tables[i];
    if (table->size() != elements.size()) return false;
    for (wi::u32 at = 0; at < elements.size(); ++at) {
      // Only elements that differ are written back; a failed write rejects the session.
      if (table->UnsafeGet(at) != elements[at] && wabt::Failed(table->Set(store_, at, elements[at]))) return false;
    }
  }
  for (auto& [global, value] : pristine_->globals) global->UnsafeSet(value);
  // Segments are copied back whole, so any that an application dropped are restored as well.
  instance_->datas() = pristine_->datas;
  instance_->elems() = pristine_->elems;
  return true;
}

std::optional<std::string> Session::rearm(std::chrono::nanoseconds run_time) {
  // Requires pristine_ to be set, that is, a successful restore.
  fuel_ = pristine_->fuel;
  start_clock(run_time);
  // With a zero run time a fresh instance's start function would fail its first clock check, so
  // the same error is reported here.
  if (pristine_->clock_checked && std::chrono::steady_clock::now() > deadline_) return out_of_time();
  return std::nullopt;
}

Result<wi::Ref> Session::export_ref(std::string_view name, wabt::ExternalKind kind) {
  // The module's export list and the instance's exports share indexes, so i picks the matching
  // ref.
  const auto& exports = module_->desc().exports;
  for (std::size_t i = 0; i < exports.size(); ++i) {
    if (exports[i].type.name != name) continue;
    if (exports[i].type.type->kind != kind) {
      return Failure{"export \"" + std::string(name) + "\" is a " + wabt::GetKindName(exports[i].type.type->kind) +
                     ", expected a " + wabt::GetKindName(kind)};
    }
    return instance_->exports()[i];
  }
  return Failure{"no export named \"" + std::string(name) + "\""};
}

std::unique_ptr<Session> SessionPool::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Null means nothing is idle, and the caller instantiates afresh.
  if (idle_.empty()) return nullptr;
  std::unique_ptr<Session> session = std::move(idle_.back());
  idle_.pop_back();
  return session;
}

void SessionPool::give(std::unique_ptr<Session> session) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() < MAX_IDLE_SESSIONS) {
      idle_.push_back(std::move(session));
      return;
    }
  }
  // A session beyond the room is dropped outside the lock.
}

}  // namespace kirv::plugin
