#!/usr/bin/env bash
# Builds the whole tree and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, float-to-int overflow included (g++; ITK's
# headers refuse clang 14), in build-asan/ (-O1 -g, benchmarks left out) and
# runs every test under CTest.
# Any sanitizer finding fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
flags="-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=all"
CC=gcc CXX=g++ cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DNEURO_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
cd "$root/build-asan"
# detect_leaks=0: the tracer keeps its compartment lists and neuron graph
# until the process ends, by design. allocator_may_return_null=1: a failed
# new (std::nothrow) answers null as in a plain build, so the tests of
# allocation failures run; the few that need a throwing new or a capped
# address space skip themselves under the sanitizer and say why.
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --output-on-failure -j "$jobs"
