# Entry points: `make run` and `make test` install what is missing, build and go.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SAMPLE = $(BUILD_DIR)/resources/vivenza-sample.tiff

.PHONY: all deps configure build run test bench translations package fuzz clean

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

# libFuzzer targets for the expression parser and the measurement-string
# reader, built with clang (address and undefined-behaviour checks), then
# each run for FUZZ_SECONDS on its own corpus folder.
FUZZ_DIR = $(BUILD_DIR)/fuzz
FUZZ_SECONDS ?= 30
FUZZ_CXX ?= clang++
FUZZ_FLAGS = -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
QT_CORE = $(shell pkg-config --cflags --libs Qt6Core)

$(FUZZ_DIR)/function-parser-fuzz: tests/numerics/fuzz/QLFunctionParserFuzz.cpp src/numerics/QLFunctionParser.cpp src/numerics/QLFunctionParser.h src/numerics/MathUtilities.cpp src/numerics/MathUtilities.h
	@mkdir -p $(FUZZ_DIR)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -Isrc/numerics -Isrc/platform tests/numerics/fuzz/QLFunctionParserFuzz.cpp \
		src/numerics/QLFunctionParser.cpp src/numerics/MathUtilities.cpp $(QT_CORE) -o $@

$(FUZZ_DIR)/measurement-fuzz: tests/support/fuzz/QLMeasurementUnitFuzz.cpp src/support/QLMeasurementUnit.cpp src/support/QLMeasurementUnit.h
	@mkdir -p $(FUZZ_DIR)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -Isrc/support tests/support/fuzz/QLMeasurementUnitFuzz.cpp \
		src/support/QLMeasurementUnit.cpp $(QT_CORE) -o $@

fuzz: $(FUZZ_DIR)/function-parser-fuzz $(FUZZ_DIR)/measurement-fuzz
	@mkdir -p $(FUZZ_DIR)/corpus-parser $(FUZZ_DIR)/corpus-measurement
	$(FUZZ_DIR)/function-parser-fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=512 $(FUZZ_DIR)/corpus-parser
	$(FUZZ_DIR)/measurement-fuzz -max_total_time=$(FUZZ_SECONDS) $(FUZZ_DIR)/corpus-measurement

clean:
	rm -rf $(BUILD_DIR)
