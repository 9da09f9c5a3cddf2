// Parse rate of typical portal addresses; bench/url/compare.mjs prints it
// beside Node's URL on the same inputs.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

std::vector<std::string> load_inputs() {
  std::vector<std::string> inputs;
  std::ifstream file(VELUNOR_URL_BENCH_INPUTS);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) inputs.push_back(line);
  }
  return inputs;
}

void BM_ParsePortalAddresses(benchmark::State& state) {
  const std::vector<std::string> inputs = load_inputs();
  for (auto _ : state) {
    for (const std::string& input : inputs) {
      auto url = velunor::url::parse(input);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}
BENCHMARK(BM_ParsePortalAddresses);

void BM_ParseAndReadHref(benchmark::State& state) {
  const std::vector<std::string> inputs = load_inputs();
  for (auto _ : state) {
    for (const std::string& input : inputs) {
      std::string href = velunor::url::parse(input)->href();
      benchmark::DoNotOptimize(href);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}
BENCHMARK(BM_ParseAndReadHref);

}  // namespace

BENCHMARK_MAIN();
