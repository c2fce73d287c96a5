# make demo | make test | make bench | make build | make wheel | make docs | make fuzz | make tsan
.PHONY: setup build wheel docs test test-cpp test-python folder-deps demo bench format fuzz tsan

VENV := .venv
PY := $(VENV)/bin/python
JOBS ?= 2
ASAN_BUILD := build/cpp-sanitized
FUZZ_BUILD := build/fuzz
TSAN_BUILD := build/tsan
FUZZ_SECONDS ?= 60

setup:
	@bash scripts/setup.sh

build: setup
	@$(PY) -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps .

# A self-contained manylinux wheel in dist/, from the same build directory.
wheel: setup
	@bash scripts/build-wheel.sh

test: folder-deps build wheel docs test-cpp test-python

# The folders of src/core and what each includes; fails on a cycle.
folder-deps:
	@bash scripts/folder_deps.sh

test-cpp: setup
	@$(VENV)/bin/cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
		-DCMAKE_BUILD_TYPE=Debug -DKIRV_BUILD_MODULE=OFF -DKIRV_BUILD_TESTS=ON -DKIRV_SANITIZE=ON >/dev/null
	@$(VENV)/bin/cmake --build $(ASAN_BUILD) -j $(JOBS)
	@$(VENV)/bin/ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

# The wheel's own test installs it into a fresh environment.
test-python: build wheel
	@KIRV_WHEEL="$(wildcard dist/kirv_native-*.whl)" $(PY) -m pytest -q -p no:cacheprovider

# The demo's plug-in, built from its WebAssembly text.
DEMO_PLUGIN := examples/plugins/kirv_packages/@demo/upper/src/main.wasm

$(DEMO_PLUGIN): examples/plugins/upper.wat | setup
	@mkdir -p $(dir $@)
	@wat2wasm $< -o $@

demo: build $(DEMO_PLUGIN)
	@$(PY) examples/demo.py

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.hpp')

bench: build
	@bash scripts/setup.sh requirements-bench.txt
	@$(PY) bench/run.py $(BENCH_ARGS)

# The documentation site, into build/docs; any warning fails the build.
docs: build
	@bash scripts/setup.sh requirements-docs.txt
	@$(PY) -m sphinx -W --keep-going -q -b html docs build/docs

# libFuzzer targets under ASan and UBSan, built with clang, each run for
# FUZZ_SECONDS; see fuzz/ and the README.
fuzz:
	@bash scripts/setup-fuzz.sh
	@$(VENV)/bin/cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKIRV_BUILD_MODULE=OFF -DKIRV_FUZZ=ON >/dev/null
	@$(VENV)/bin/cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The C++ tests and a driver resolving documents from 8 threads at once,
# under ThreadSanitizer; any report fails.
tsan: setup
	@$(VENV)/bin/cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRV_BUILD_MODULE=OFF -DKIRV_BUILD_TESTS=ON -DKIRV_TSAN=ON >/dev/null
	@$(VENV)/bin/cmake --build $(TSAN_BUILD) -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:exitcode=66 $(VENV)/bin/ctest --test-dir $(TSAN_BUILD) --output-on-failure
	@TSAN_OPTIONS=halt_on_error=1:exitcode=66 $(TSAN_BUILD)/kirv_tsan_driver $(TSAN_BUILD)/fuzz-upper.wasm
