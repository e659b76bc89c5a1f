# Quick start:  make run   (install what is missing, build, start the standalone instrument)
#               make test  (install what is missing, build, run every test)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test setup configure build test-sanitize test-threads clean

run: setup build
	./tools/run-app.sh $(BUILD)

test: setup build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

setup:
	./tools/setup.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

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
