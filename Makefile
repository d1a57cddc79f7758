# make test   install what is missing, build, run every test under Wine
# make bench  build, run the benchmarks of bench/ under Wine
# make run    install what is missing, build, start the screensaver under Wine
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap tools configure build test bench run clean
all: build

bootstrap:
	@scripts/bootstrap $(BUILD)/deps.cmake

# The native generators of the program data, run by the Windows build.
tools: bootstrap
	@cmake -S tools -B $(BUILD)/tools -G Ninja >/dev/null
	@cmake --build $(BUILD)/tools -j $(JOBS)

configure: tools
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DVELUNARS_TOOLS_DIR=$(abspath $(BUILD))/tools/bin >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# A case gets a second run when its first fails: under load Wine now and
# then loses a test process at start or exit. A real fault fails twice.
test: build
	@scripts/wine-session ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2

# Speed and memory figures; not part of make test.
bench: build
	@for program in $(BUILD)/bench/*.exe; do scripts/wine-session scripts/wine-run $$program || exit 1; done

run: build
	@scripts/run-screensaver $(BUILD)

clean:
	rm -rf $(BUILD)
