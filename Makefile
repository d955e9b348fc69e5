# make run | make test | make build | make bench
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

.PHONY: bootstrap build ui cpp test test-cpp test-ui test-e2e run bench clean

bootstrap:
	@scripts/bootstrap

ui: bootstrap
	@cd ui && npm run --silent build >/dev/null

cpp: ui
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

build: cpp

test: build
	@scripts/test $(PRESET)

run: build
	@scripts/run $(BUILD_DIR)

bench: build
	@scripts/bench $(BUILD_DIR)

clean:
	rm -rf build ui/dist
