# make test   install what is missing, build, run every test under Wine
# make bench  build, run the benchmarks of bench/ under Wine
# make run    install what is missing, build, start the screensaver under Wine
# make content-preview   a contact sheet of the generated world (build/content-preview.png)
# make run-settings  the settings dialog, started like make run
# make run-wallpaper  the animated wallpaper behind a stand-in desktop's icons, photographed
# make fuzz   build the native fuzz targets, run each FUZZ_SECONDS (default 60)
# make soak   the screensaver and the wallpaper under a desktop's events for SOAK_MINUTES (default 10)
BUILD ?= build
JOBS ?= $(shell nproc)

# The build date the log's first line names is that of the last commit, so
# that the compiler cache keeps the file that names it: a fresh clone of a
# commit built before compiles nothing again.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

# Compiled objects are cached outside the work tree (scripts/compiler-cache).
LAUNCHER := -DCMAKE_C_COMPILER_LAUNCHER=$(CURDIR)/scripts/compiler-cache \
  -DCMAKE_CXX_COMPILER_LAUNCHER=$(CURDIR)/scripts/compiler-cache

.PHONY: all bootstrap tools configure build test bench soak run run-settings run-wallpaper content-preview fuzz clean
all: build

bootstrap:
	@scripts/bootstrap $(BUILD)/deps.cmake

# The native generators of the program data, run by the Windows build.
tools: bootstrap
	@cmake -S tools -B $(BUILD)/tools -G Ninja $(LAUNCHER) >/dev/null
	@cmake --build $(BUILD)/tools -j $(JOBS)

configure: tools
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(LAUNCHER) \
	  -DVELUNARS_TOOLS_DIR=$(abspath $(BUILD))/tools/bin >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Each test program runs its cases in one Wine process (scripts/run-gtest):
# a case that fails there runs again alone, so a one-off Wine failure is
# retried and a real fault, failing twice, is named.
test: build
	@scripts/wine-session ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# A contact sheet of every texture and views of the creatures, to look at.
content-preview: tools
	@$(BUILD)/tools/bin/content --preview $(BUILD)/content-preview.png
	@echo "content-preview: $(BUILD)/content-preview.png"

# Speed and memory figures. Make test runs none of them but the memory bench
# for one minute (MemoryGrowth.OneMinute). Their own dependencies (FFTW) are
# built only here.
# The memory bench follows one process for MEMORY_MINUTES after its first
# minute (the figures of the README come from 10), in a Wine session of its
# own.
MEMORY_MINUTES ?= 2
bench: export VELUNARS_BENCH_DEPS := 1
bench: build
	@for program in $(BUILD)/bench/*.exe; do scripts/wine-session scripts/wine-run $$program || exit 1; done
	@scripts/wine-session bench/startup-time $(BUILD) 2
	@bench/memory-growth $(BUILD) $(MEMORY_MINUTES)

# The screensaver, then the wallpaper, under the events of a real desktop,
# one in turn, each with its table of recoveries (SOAK_FORMS=wallpaper runs
# one form); make test runs a one-minute form of the screensaver's.
SOAK_MINUTES ?= 10
SOAK_FORMS ?= screensaver wallpaper
soak: build
	@status=0; for form in $(SOAK_FORMS); do \
	  scripts/soak --form=$$form $(BUILD) $(SOAK_MINUTES) || status=1; done; exit $$status

run: build
	@scripts/run-screensaver $(BUILD)

run-settings: build
	@scripts/run-settings $(BUILD)

run-wallpaper: build
	@scripts/run-wallpaper $(BUILD)

# Not part of test: the parsers under libFuzzer, corpus kept in the cache.
fuzz:
	@JOBS=$(JOBS) scripts/fuzz $(BUILD)/fuzz

clean:
	rm -rf $(BUILD)
