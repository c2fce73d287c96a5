// One execution context of a plug-in on wabt's interpreter: a store, the
// instance in it and the fuel and run time its calls share. A session can
// be kept between applications when it can be put back into the state it
// had right after instantiation, so that no application sees what an
// earlier one left behind.
#pragma once

#include <wabt/interp/interp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/result.hpp"

namespace kirv::plugin {

namespace wi = wabt::interp;

// What an instance is made from: the module with its start entries cleared
// (the start function runs under the fuel budget instead of inside
// Instantiate) and its limits capped.
struct WasmCode {
  wi::ModuleDesc desc;
  std::optional<wi::Index> start;
};

// The exports an application calls, looked up once per session; a lookup
// that failed keeps its message.
struct ApplyExports {
  wi::Memory* memory;
  Result<wi::DefinedFunc::Ptr> alloc;
  Result<wi::DefinedFunc::Ptr> apply;
};

class Session {
 public:
  explicit Session(std::chrono::nanoseconds run_time);
  ~Session();

  // Instantiates the module and runs its start function; the failure text
  // is the detail of an instantiation error.
  std::optional<std::string> instantiate(const WasmCode& code);

  // The exported function `name` when it has the expected type; else why not.
  Result<wi::DefinedFunc::Ptr> function(std::string_view name, const wi::FuncType& expected);

  // The exported memory, or null.
  wi::Memory* memory();

  const ApplyExports& apply_exports();

  // Runs func under the fuel left; the failure text is the trap's.
  std::optional<std::string> call(const wi::DefinedFunc::Ptr& func, const wi::Values& params, wi::Values& results);

  // Records the state right after instantiate() as the one restore() goes
  // back to, unless the session is not worth keeping (too much memory to
  // copy back): restore() then refuses.
  void capture();

  // Puts memories, globals, tables and segments back as capture() found
  // them; false when that cannot be done exactly (a call stopped midway,
  // a memory or table changed size, the store holds new objects, nothing
  // was captured), and the session must then be dropped.
  bool restore();

  // Starts another application on a restored session: the fuel the start
  // function used is spent again and the run time begins now. The failure
  // text is the instantiation error a fresh instance would have met, when
  // the start function's run reached a clock check that now fails.
  std::optional<std::string> rearm(std::chrono::nanoseconds run_time);

 private:
  Result<wi::Ref> export_ref(std::string_view name, wabt::ExternalKind kind);
  void start_clock(std::chrono::nanoseconds run_time);

  struct Pristine;

  // Declared first: the references below unregister from it when they go.
  wi::Store store_;
  wi::Thread thread_;
  wi::Module::Ptr module_;
  wi::Instance::Ptr instance_;
  std::optional<ApplyExports> exports_;
  std::unique_ptr<Pristine> pristine_;
  std::uint64_t fuel_;
  std::chrono::steady_clock::time_point deadline_;
  // Whether a call has looked at the clock, and whether one stopped
  // before it returned (leaving frames on the thread).
  bool clock_checked_ = false;
  bool interrupted_ = false;
};

// Idle sessions of one module, restored and ready; each is used by one
// application at a time, on whichever thread takes it.
class SessionPool {
 public:
  std::unique_ptr<Session> take();
  // Keeps the session when there is room; else it is dropped.
  void give(std::unique_ptr<Session> session);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Session>> idle_;
};

}  // namespace kirv::plugin
