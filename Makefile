BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS  ?= $(shell nproc)

.PHONY: all deps build run test test-asan bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The console keeps its machine and user settings inside the build tree here, so a trial run touches nothing else.
run: build
	@mkdir -p $(BUILD)/settings/machine $(BUILD)/settings/user
	TALLYVANE_MACHINE_DIR=$(abspath $(BUILD))/settings/machine \
	TALLYVANE_USER_DIR=$(abspath $(BUILD))/settings/user \
	$(BUILD)/bin/tallyvane

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own (no benchmarks).
# The tests' sanitizer settings come from CMake; the build's own helper programs (language files, templates) run
# under the same leak suppressions.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_SANITIZE=ON >/dev/null
	@LSAN_OPTIONS=suppressions=$(abspath tests/lsan.supp) cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@status=0; for b in $(BUILD)/bench/*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; "$$b" || status=1; done; exit $$status

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
