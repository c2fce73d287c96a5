# make demo | make test | make bench | make build | make wheel | make docs
.PHONY: setup build wheel docs test test-cpp test-python demo bench format

VENV := .venv
PY := $(VENV)/bin/python
JOBS ?= 2
ASAN_BUILD := build/cpp-sanitized

setup:
	@bash scripts/setup.sh

build: setup
	@$(PY) -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps .

# A self-contained manylinux wheel in dist/, from the same build directory.
wheel: setup
	@bash scripts/build-wheel.sh

test: build wheel docs test-cpp test-python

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
