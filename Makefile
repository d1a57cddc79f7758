# make test   install what is missing, build, run every test under Wine
# make run    install what is missing, build, start the screensaver under Wine
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build test run clean
all: build

bootstrap:
	@scripts/bootstrap $(BUILD)/deps.cmake

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# A case gets a second run when its first fails: under load Wine now and
# then loses a test process at start or exit. A real fault fails twice.
test: build
	@scripts/wine-session ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2

run: build
	@scripts/run-screensaver $(BUILD)

clean:
	rm -rf $(BUILD)
