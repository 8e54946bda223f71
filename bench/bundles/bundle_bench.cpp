// Descrambling against a plain copy of the same buffer (target: at least half of memcpy's
// speed), and reading a "dep.all" of 10,000 records in each form (target: under 20 ms each).
// The text form with each kind of line end, 80,000 records: all three within a small factor of
// each other (a reader that searched the rest of the file for every line took seconds with
// carriage returns alone).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bundles/asset_bundle_data_binary_reader.h"
#include "game/bundles/asset_bundle_data_reader.h"
#include "game/bundles/bundle_naming.h"
#include "game/bundles/run_time_encrypt.h"
#include "tools/pack/dep_writer.h"

namespace {

void BM_Descramble(benchmark::State& state) {
  std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    game::RunTimeEncrypt::Apply(bytes, 0xA7);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Descramble)->Arg(1 << 20)->Arg(16 << 20);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(static_cast<size_t>(state.range(0)), 0x5A);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Memcpy)->Arg(1 << 20)->Arg(16 << 20);

// 10,000 bundles, each depending on the two before it, named as the tool names them.
std::vector<game::AssetBundleData> ManyRecords(int count = 10000) {
  std::vector<game::AssetBundleData> records;
  for (int i = 0; i < count; ++i) {
    game::AssetBundleData abd;
    const std::string path = "Assets.Prefabs.Bundle" + std::to_string(i) + ".prefab";
    abd.debugName = "bundles/" + std::to_string(i);
    abd.fullName = game::BundleFileName(path);
    abd.shortName = game::ToLowerPath(path);
    abd.hash = "5f1c0a9e";
    abd.compositeType = game::AssetBundleExportType::RootAsset;
    for (int d = 1; d <= 2 && i - d >= 0; ++d)
      abd.dependencies.push_back(records[static_cast<size_t>(i - d)].fullName);
    records.push_back(std::move(abd));
  }
  return records;
}

template <class Reader>
void ReadDep(benchmark::State& state, const std::vector<uint8_t>& file, size_t records = 10000) {
  for (auto _ : state) {
    auto reader = std::make_unique<Reader>();
    game::MemoryStream stream(file);
    reader->Read(stream);
    if (reader->infoMap.size() != records) state.SkipWithError("records missing");
    benchmark::DoNotOptimize(reader->infoMap);
    // Freeing the records is the end of the run, not part of reading the file.
    state.PauseTiming();
    reader.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}

void BM_ReadDepText(benchmark::State& state) {
  static const std::vector<uint8_t> file = pack::WriteDepText(ManyRecords());
  ReadDep<game::AssetBundleDataReader>(state, file);
}
BENCHMARK(BM_ReadDepText)->Unit(benchmark::kMillisecond);

void BM_ReadDepBinary(benchmark::State& state) {
  static const std::vector<uint8_t> file = pack::WriteDepBinary(ManyRecords());
  ReadDep<game::AssetBundleDataBinaryReader>(state, file);
}
BENCHMARK(BM_ReadDepBinary)->Unit(benchmark::kMillisecond);

// The tool writes CR-LF; the same file with LF alone (0) or CR alone (1).
std::vector<uint8_t> WithLineEnd(const std::vector<uint8_t>& crlf, uint8_t end) {
  // The head's two free characters stay two: the line end twice.
  std::vector<uint8_t> out = {'A', 'B', 'D', 'T', end, end};
  out.reserve(crlf.size());
  for (size_t i = 6; i < crlf.size(); ++i) {
    const bool pair = crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n';
    out.push_back(pair ? end : crlf[i]);
    i += pair ? 1 : 0;
  }
  return out;
}

void BM_ReadDepTextLineEnds(benchmark::State& state) {
  static const std::vector<uint8_t> crlf = pack::WriteDepText(ManyRecords(80000));
  static const std::vector<uint8_t> lf = WithLineEnd(crlf, '\n');
  static const std::vector<uint8_t> cr = WithLineEnd(crlf, '\r');
  const std::vector<uint8_t>* files[] = {&crlf, &lf, &cr};
  state.SetLabel(state.range(0) == 0 ? "CR-LF" : state.range(0) == 1 ? "LF" : "CR");
  ReadDep<game::AssetBundleDataReader>(state, *files[state.range(0)], 80000);
}
BENCHMARK(BM_ReadDepTextLineEnds)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
