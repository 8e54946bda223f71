// One static bridge call, name to answer, on an embedded JVM.
#include <benchmark/benchmark.h>

#include "engine/native/java_class.h"
#include "engine/native/java_vm.h"

namespace {

// Runs each time a benchmark function is entered, which the library may do repeatedly while
// settling the iteration count, so Embed has to succeed again in the same process.
bool StartVm() {
  engine::JvmOptions options;
  options.classPath = {KESTRUM_BENCH_CLASSES};
  options.options = {"-Xmx64m", "-XX:+UseSerialGC"};
  return engine::JavaVm::Embed(options);
}

void CallTarget(benchmark::State& state, const char* className) {
  if (!StartVm()) {
    state.SkipWithError("the JVM did not start");
    return;
  }
  // Looked up before the loop, so only the call by method name is timed.
  const engine::JavaClass cls = engine::JavaClass::Find(className);
  int32_t x = 0;
  for (auto _ : state) {
    // Each result feeds the next call; the mask keeps the argument within 0 to 65535, so 65536
    // wraps to 0.
    x = cls.CallStatic<int32_t>("target", x) & 0xffff;
    benchmark::DoNotOptimize(x);
  }
}

void BM_StaticCallOnAClassWithOneMethod(benchmark::State& state) {
  CallTarget(state, "kestrum.bench.Small");
}
void BM_StaticCallOnAClassWith400Methods(benchmark::State& state) {
  CallTarget(state, "kestrum.bench.Wide");
}
BENCHMARK(BM_StaticCallOnAClassWithOneMethod);
BENCHMARK(BM_StaticCallOnAClassWith400Methods);

}  // namespace

BENCHMARK_MAIN();
