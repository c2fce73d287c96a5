// Resolves documents that reach every piece of shared state from eight
// threads at once: the rate-limit table (spam), the lock file (once), the
// per-thread generator (random), a plug-in package, includes, and KIRVL file
// streams. Built under ThreadSanitizer by `make tsan`, which fails on any
// report; without one it prints what each thread resolved.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "kirv/engine.hpp"
#include "kirv/io.hpp"
#include "kirv/json.hpp"
#include "kirv/kirvl.hpp"
#include "kirv/parser.hpp"

namespace {

namespace fs = std::filesystem;

// 8 threads by 40 rounds gives 320 concurrent resolutions of the same document and stream reads of
// the same file.
constexpr int THREADS = 8;
constexpr int ROUNDS = 40;

// PORT is read from options.env, which each thread sets to 8000 + t, so each thread's printed
// result differs.
constexpr const char* DOCUMENT =
    "!active\n"
    "!use @demo/upper\n"
    "!include shared.kirv shared\n"
    "title:upper hello\n"
    "included {name:shared}\n"
    "pick:random\n  - a\n  - b\n  - c\n"
    "id:once\n"
    "n:once:random\n"
    "api:spam:1000:60 title\n"
    "port:env:default:80 PORT\n";

// Opens in binary mode so the text is written byte for byte, replacing any existing file.
void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Adds to the caller's records count rather than resetting it. Returns false if opening yields
// anything other than a stream, or if next() yields anything other than a record or the end.
bool stream_records(const std::string& path, std::size_t& records) {
  auto opened = kirv::KirvlFileStream::open(path, true, 64);
  if (!std::holds_alternative<kirv::KirvlFileStream>(opened)) return false;
  auto& stream = std::get<kirv::KirvlFileStream>(opened);
  while (true) {
    auto item = stream.next();
    if (std::holds_alternative<kirv::KirvlEnd>(item)) return true;
    if (!std::holds_alternative<kirv::KirvlRecord>(item)) return false;
    ++records;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PLUGIN.wasm\n", argv[0]);
    return 2;
  }
  // The directory name includes the process id, so two concurrent runs do not share files.
  const fs::path base = fs::temp_directory_path() / ("kirv-tsan-" + std::to_string(::getpid()));
  fs::create_directories(base / "kirv_packages/@demo/upper/src");
  put(base / "kirv_packages/@demo/upper/kirv-pkg.kirv", "type markers\n");
  // The plug-in given on the command line becomes the @demo/upper package's src/main.wasm.
  fs::copy_file(argv[1], base / "kirv_packages/@demo/upper/src/main.wasm", fs::copy_options::overwrite_existing);
  put(base / "shared.kirv", "name kirv\n");
  std::string records = "!kirvl 1\n!fields id(int); name; tags[block]\n";
  // 500 records, each with one tags block; every full read must count exactly 500.
  for (int i = 0; i < 500; ++i) records += std::to_string(i) + "; n" + std::to_string(i) + "\n  tags\n    - a\n";
  put(base / "records.kirvl", records);

  std::atomic<int> failures{0};
  // Each thread writes only its own slot, and main reads the slots after join, so no lock is
  // needed.
  std::vector<std::string> firsts(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < ROUNDS; ++round) {
        // Options are rebuilt each round, so threads share only the engine's own state.
        kirv::Options options;
        options.base_path = base.string();
        options.packages_dir = (base / "kirv_packages").string();
        options.env.emplace();
        options.env->set("PORT", std::to_string(8000 + t));
        kirv::ParseResult document = kirv::parse_with(DOCUMENT, kirv::ParseMode::Document);
        // The resolve outcome is not checked; failures counts only stream reads.
        kirv::resolve(document, options);
        if (round == 0) firsts[t] = kirv::to_json(document.root);
        std::size_t count = 0;
        if (!stream_records((base / "records.kirvl").string(), count) || count != 500) ++failures;
      }
    });
  }
  // Joining every thread comes before reading firsts and before removing the directory the threads
  // read.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < THREADS; ++t) std::printf("thread %d: %s\n", t, firsts[t].c_str());
  fs::remove_all(base);
  if (failures != 0) std::printf("%d KIRVL stream reads failed\n", failures.load());
  // Exits 1 if any stream read failed or miscounted.
  return failures == 0 ? 0 : 1;
}
