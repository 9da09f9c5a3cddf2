// Parse rate of typical portal addresses, and the rate of the navigation
// check built on it; bench/url/compare.mjs prints them beside Node's URL on
// the same inputs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/portal_address.h"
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

void set_items(benchmark::State& state, const std::vector<std::string>& inputs) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}

void BM_ParsePortalAddresses(benchmark::State& state) {
  const std::vector<std::string> inputs = load_inputs();
  for (auto _ : state) {
    for (const std::string& input : inputs) {
      auto url = velunor::url::parse(input);
      benchmark::DoNotOptimize(url);
    }
  }
  set_items(state, inputs);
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
  set_items(state, inputs);
}
BENCHMARK(BM_ParseAndReadHref);

// What the navigation hook does for each target: parse it, then check it
// against the view's portal address.
void BM_IsAllowedUrl(benchmark::State& state) {
  const std::vector<std::string> inputs = load_inputs();
  const auto portal = velunor::url::parse("https://portaal.velunor.nl/dashboard/");
  if (!portal) {
    std::fputs("portal address does not parse\n", stderr);
    std::abort();
  }
  for (auto _ : state) {
    for (const std::string& input : inputs) {
      const auto url = velunor::url::parse(input);
      bool allowed = url && velunor::shell::is_allowed_url(*url, *portal);
      benchmark::DoNotOptimize(allowed);
    }
  }
  set_items(state, inputs);
}
BENCHMARK(BM_IsAllowedUrl);

}  // namespace

BENCHMARK_MAIN();
