# Entry points: `make run` and `make test` install what is missing, build and go.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SAMPLE = $(BUILD_DIR)/resources/vivenza-sample.tiff

.PHONY: all deps configure build run test bench clean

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

clean:
	rm -rf $(BUILD_DIR)
