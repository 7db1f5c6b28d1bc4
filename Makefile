# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
CMAKE ?= cmake
CMAKE_ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test bench clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	$(CMAKE) --build $(BUILD) -j $(JOBS)

demo: build
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	@cp examples/tune.mod $(BUILD)/demo/
	@cp examples/tone.wav $(BUILD)/demo/
	@echo '$$ kstconv tune.mod'
	@cd $(BUILD)/demo && ../kstconv tune.mod && echo
	@echo
	@cd $(BUILD)/demo && ls -l tune.mod tune.KST
	@echo
	@echo '$$ PCMPREP tone.wav'
	@cd $(BUILD)/demo && ../PCMPREP tone.wav
	@cd $(BUILD)/demo && ls -l tone.wav tone.GUS
	@echo '$$ kstdump tune.KST'
	@cd $(BUILD)/demo && ../kstdump tune.KST

test:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKE_ARGS)
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Builds in its own folder, so that the tests never build or wait for the
# micro-benchmark; writes bench/RESULTS.md.
BENCH_BUILD ?= build-bench
bench:
	BUILD=$(BENCH_BUILD) bash bench/run.sh

clean:
	rm -rf $(BUILD)
