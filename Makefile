# Entry points: `make run` and `make test` install what is missing, build and go.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SAMPLE = $(BUILD_DIR)/resources/vivenza-sample.tiff

.PHONY: all deps configure build run test bench test-sanitize test-tsan translations package fuzz clean

all: build

deps:
	./scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the window with the sample image; on a machine without a display
# it runs on a virtual one (Xvfb).
run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
		$(BUILD_DIR)/src/app/vivenza $(SAMPLE); \
	else \
		echo "No display: running on a virtual X display (xvfb-run)."; \
		xvfb-run -a -s "-screen 0 1600x1000x24" $(BUILD_DIR)/src/app/vivenza $(SAMPLE); \
	fi

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	./bench/run-all $(BUILD_DIR)

# The translation template: every text the program shows, in
# $(BUILD_DIR)/vivenza.ts, for translators to start from.
translations: configure
	cmake --build $(BUILD_DIR) --target vivenza_translation_template

# A Debian package of the programs and their desktop files, in $(BUILD_DIR).
package: build
	cmake --build $(BUILD_DIR) --target package

# The whole test suite again with AddressSanitizer (and LeakSanitizer) and
# UndefinedBehaviorSanitizer. This tree is built with CMake's default
# generator (Unix Makefiles) while `make test` uses Ninja, so both are built.
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan

$(ASAN_DIR)/Makefile:
	cmake -S . -B $(ASAN_DIR) -G "Unix Makefiles" -DVIVENZA_SANITIZE=address,undefined -DVIVENZA_BUILD_BENCH=OFF

test-sanitize: deps $(ASAN_DIR)/Makefile
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole test suite with ThreadSanitizer: the rows spread over threads by
# the tools' previews and commits, Brightness's count on its own thread, the
# JPEG writer's producer thread. Not part of CI.
$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) -G Ninja -DVIVENZA_SANITIZE=thread -DVIVENZA_BUILD_BENCH=OFF

test-tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS)

# libFuzzer targets, built by CMake with clang (address and undefined-behaviour
# checks), then each run for FUZZ_SECONDS on a copy of its committed seed
# corpus; new inputs and crash files stay in $(FUZZ_DIR)/runs.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30

$(FUZZ_DIR)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DVIVENZA_FUZZ=ON -DVIVENZA_BUILD_BENCH=OFF

fuzz: deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz-targets
	@set -e; while read -r program seeds options; do \
		name=$$(basename $$program); run=$(FUZZ_DIR)/runs/$$name; \
		rm -rf $$run; mkdir -p $$run/corpus; cp $$seeds/* $$run/corpus/; \
		echo "== $$name: $(FUZZ_SECONDS) s on a copy of $$seeds (log: $$run/log)"; \
		if ! $$program -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
			-artifact_prefix=$$run/ $$options $$run/corpus < /dev/null > $$run/log 2>&1; then \
			tail -n 80 $$run/log; echo "== $$name found a fault: the input is in $$run/"; exit 1; \
		fi; \
		grep -E '^(Done|stat::(number_of_executed_units|new_units_added))' $$run/log; \
	done < $(FUZZ_DIR)/fuzz-targets.txt

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
