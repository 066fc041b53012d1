// GetVersion through the library, timed call by call over a benchmark's iterations: the
// figures the benchmarks beside crowds and attacks report.
#ifndef DVKELVANE_BENCH_GET_VERSION_TIMES_H
#define DVKELVANE_BENCH_GET_VERSION_TIMES_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"

struct GetVersionTimes {
  double p50_us = 0;
  double p99_us = 0;
  long failed = 0;  // calls that returned false
};

// Calls db.GetVersion once per iteration of state; state runs a fixed number of iterations
// (at least one).
inline GetVersionTimes TimeGetVersions(benchmark::State& state, DRVL_SDS::DvAppInfoDbV1& db) {
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  std::string client, version, guid;
  GetVersionTimes times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!db.GetVersion(client, version, guid)) ++times.failed;
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  times.p50_us = micros[micros.size() / 2];
  times.p99_us = micros[micros.size() * 99 / 100];
  return times;
}

#endif  // DVKELVANE_BENCH_GET_VERSION_TIMES_H
