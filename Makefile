# Quick start:  make run   (install what building and running need, build only the program, start it)
#               make test  (install everything else too, build everything, run every test)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test setup setup-run configure build test-sanitize test-threads clean

# A new build folder is configured without the tests and benchmarks, whose libraries the run set lacks; an
# existing one keeps its choice.
run: setup-run
	cmake -S . -B $(BUILD) -G Ninja $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DVQ_BUILD_TESTS=OFF) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target VellacornQuillon-app
	./tools/run-app.sh $(BUILD)

test: setup build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

setup:
	./tools/setup.sh test

setup-run:
	./tools/setup.sh run

configure:
	cmake -S . -B $(BUILD) -G Ninja -DVQ_BUILD_TESTS=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Address and undefined-behaviour sanitizers over the engine and plug-in tests.
test-sanitize: setup
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS) --target vq_sanitize_tests
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS) -L sanitize --timeout 900

# The thread sanitizer over the tests that drive the plug-in and its queues from several threads.
test-threads: setup
	cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build $(BUILD)-tsan -j $(JOBS) --target vq_thread_tests
	cd $(BUILD)-tsan && ctest --output-on-failure -j $(JOBS) -L threads --timeout 900

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
