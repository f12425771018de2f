# Velkora: `make run` installs what is missing, builds and starts the program;
# `make test` installs, builds and runs every test (GUI tests under Xvfb); `make bench` runs the benchmarks;
# `make samples` writes what the program's writers produce into build/samples.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench samples fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/velkora

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1920x1200x24" \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	bash bench/run.sh $(BUILD)

samples: build
	./$(BUILD)/bin/velkora-samples $(BUILD)/samples

fuzz: deps
	bash scripts/build-fuzz.sh

clean:
	rm -rf $(BUILD)
