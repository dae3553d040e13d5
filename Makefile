BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps build run test bench clean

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

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD)
