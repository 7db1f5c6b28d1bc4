# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
CMAKE ?= cmake
CMAKE_ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test fuzz bench clean dos dos-zip

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	$(CMAKE) --build $(BUILD) -j $(JOBS)

demo: build
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	@cp examples/tune.mod $(BUILD)/demo/
	@cp examples/tone.wav $(BUILD)/demo/
	@echo '$$ kstconv tune.mod'
	@cd $(BUILD)/demo && ../kstconv tune.mod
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

# Every fuzz/fuzz_NAME.cpp for FUZZ_SECONDS, from the corpus in fuzz/corpus-NAME
# (seeded by seeds_NAME where there is one, with fuzz/NAME.dict where there is
# one). Any finding fails the rule, after the other targets had their turn;
# the input that found it is kept under build-fuzz/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(patsubst fuzz/fuzz_%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))

fuzz:
	$(CMAKE) --preset fuzz
	$(CMAKE) --build --preset fuzz -j $(JOBS)
	@failed=""; for t in $(FUZZ_TARGETS); do \
	    corpus=fuzz/corpus-$$t; mkdir -p $$corpus; \
	    if [ -x build-fuzz/fuzz/seeds_$$t ]; then build-fuzz/fuzz/seeds_$$t $$corpus || exit 1; fi; \
	    dict=""; [ -f fuzz/$$t.dict ] && dict=-dict=fuzz/$$t.dict; \
	    echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	    build-fuzz/fuzz/fuzz_$$t $$corpus $$dict -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	        -print_final_stats=1 -artifact_prefix=build-fuzz/fuzz_$$t- || failed="$$failed $$t"; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz: failed or found a fault:$$failed (inputs in build-fuzz/)"; exit 1; fi

# The DOS programs (KSTCONV.EXE, PCMPREP.EXE, KST2MOD.EXE, KSTDUMP.EXE) with
# their own toolchain, into build-dos/; needs clang++ and g++-multilib.
# dos-zip packs them as kestro-dos.zip there.
DOS_BUILD ?= build-dos
dos:
	$(CMAKE) -S dos -B $(DOS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/dos-i386.cmake
	$(CMAKE) --build $(DOS_BUILD) -j $(JOBS)

dos-zip: dos
	$(CMAKE) --build $(DOS_BUILD) --target dos-zip

# Builds in its own folder, so that the tests never build or wait for the
# micro-benchmark; writes bench/RESULTS.md.
BENCH_BUILD ?= build-bench
bench:
	BUILD=$(BENCH_BUILD) bash bench/run.sh

clean:
	rm -rf $(BUILD)
