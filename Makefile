# make run | make test | make build | make bench | make fuzz
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

.PHONY: bootstrap build ui cpp test test-cpp test-ui test-e2e run bench fuzz fuzz-targets clean

bootstrap:
	@PRESET=$(PRESET) scripts/bootstrap

# The interface is built again only when one of its sources or its build settings
# (the VITE_* variables) changed; the asset table is packed again only when the
# build output changed (CMake dependencies).
UI_SOURCES := $(shell find ui/src ui/public -type f ! -name '*.test.ts' ! -name '*.test.tsx') \
  ui/index.html ui/package-lock.json ui/vite.config.ts ui/bundleBudget.ts $(wildcard ui/tsconfig*.json)
UI_BUILT := ui/dist/index.html
UI_SETTINGS := build/ui-settings
# Rewritten only when the settings differ, so its date marks their last change.
$(shell mkdir -p build && env | grep '^VITE_' | sort > $(UI_SETTINGS).new; \
  cmp -s $(UI_SETTINGS).new $(UI_SETTINGS) || cp $(UI_SETTINGS).new $(UI_SETTINGS); \
  rm -f $(UI_SETTINGS).new)

ui: bootstrap $(UI_BUILT)

$(UI_BUILT): $(UI_SOURCES) $(UI_SETTINGS)
	@cd ui && npm run --silent build >/dev/null
	@touch $@

build/%/build.ninja: CMakePresets.json
	@cmake --preset $* >/dev/null

cpp: ui $(BUILD_DIR)/build.ninja
	@cmake --build --preset $(PRESET)

build: cpp

# The dev suite also gives each fuzz target a short run (FUZZ_TEST_SECONDS), from the sanitizer
# build tree where the targets live; the asan suite runs them under CTest instead.
FUZZ_TEST_SECONDS ?= 5
test: build $(if $(filter dev,$(PRESET)),fuzz-targets)
	@FUZZ_TEST_SECONDS=$(FUZZ_TEST_SECONDS) scripts/test $(PRESET)

# libFuzzer targets (clang, AddressSanitizer and UBSan) in the asan build tree, built alone.
FUZZ_DIR := build/asan
fuzz-targets:
	@scripts/bootstrap
	@test -f $(FUZZ_DIR)/build.ninja || cmake --preset asan >/dev/null
	@cmake --build $(FUZZ_DIR) --target fuzz-targets >$(FUZZ_DIR)/last-fuzz-build.log 2>&1 || \
	  { tail -n 40 $(FUZZ_DIR)/last-fuzz-build.log; exit 1; }

# `make fuzz` runs each target for FUZZ_SECONDS (10 minutes by default); FUZZ_TARGETS picks some.
FUZZ_SECONDS ?= 600
fuzz: fuzz-targets
	@scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# `make run` runs what users get: the optimised build without test features,
# in a tree of its own (the tests use the dev preset). Only the two programs it
# starts are built, quietly: the terminal shows the build's output only when
# it fails.
RUN_PRESET ?= release
RUN_DIR := build/$(RUN_PRESET)
run: bootstrap $(UI_BUILT) $(RUN_DIR)/build.ninja
	@cmake --build --preset $(RUN_PRESET) --target sagewell-client sagewell-server \
	  >$(RUN_DIR)/last-build.log 2>&1 || { tail -n 40 $(RUN_DIR)/last-build.log; exit 1; }
	@scripts/run $(RUN_DIR)

# Benchmarks measure optimised code: the release preset in its own build tree, unless
# BENCH_PRESET names another. Unoptimised, the reference server and the shell would take
# cores from the browser and the programs they are compared with.
BENCH_PRESET ?= release
bench:
	@$(MAKE) --no-print-directory build PRESET=$(BENCH_PRESET)
	@scripts/bench build/$(BENCH_PRESET)

clean:
	rm -rf build ui/dist
