// GetVersion through the library, alone and beside each attack of a hostile local user on
// the real service (the attack tests' scale): its 50th and 99th percentile, and the 99th
// as a ratio to the one measured alone in the same run. The attackers drop to another uid,
// so the attacks need root; alone runs as anyone.
//
// Run: build/release/bench/DvKelvaneAttackBench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "dvk_test/attacker.h"
#include "dvk_test/requests.h"
#include "dvk_test/service_process.h"
#include "dvk_test/temp_dir.h"
#include "get_version_times.h"
#include "link/pipe_transport.h"

namespace {

using dvk_test::Attacker;

enum Attack { kAlone, kUnreadReplies, kUnfinishedRequests, kRefusedIdle };

double alone_p99_us = 0;  // set by the first benchmark, kAlone

struct Scene {
  dvk_test::TempDir dir;
  const std::string endpoint = dvk_test::PrivateEndpoint("attack-bench");
  std::unique_ptr<dvk_test::ServiceProcess> service;
  std::unique_ptr<Attacker> attacker;
};

// The service and the attack on it; an empty string when set up, else why not.
std::string SetUp(Attack attack, Scene& scene) {
  std::vector<std::string> extra;
  if (attack == kUnfinishedRequests)
    extra = {"--allow-user", std::to_string(dvk_test::kAttackerUid)};
  if (attack == kRefusedIdle) extra = {"--allow-user", std::to_string(dvk_test::kAttackerUid - 1)};
  scene.service = std::make_unique<dvk_test::ServiceProcess>(
      scene.dir.File("store.db"), scene.endpoint, scene.dir.File("service.log"), extra);
  if (!scene.service->serving()) return "the service did not start";
  if (attack == kAlone) return "";
  std::string why_not;
  if (!dvk_test::CanAttack(&why_not)) return why_not;
  Attacker::Plan plan;
  switch (attack) {
    case kUnreadReplies: {
      const std::string value = R"({"v":")" + std::string(1000000, 'm') + "\"}";
      dvk_test::RawExchange(scene.endpoint, dvk_test::CreateRequest("_Big", "k", value));
      plan = {Attacker::Kind::kUnreadReplies, 1500, dvk_test::FindRequest("_Big", "k"), 0,
              dvk_test::kAttackerUid};
      break;
    }
    case kUnfinishedRequests:
      plan = {Attacker::Kind::kUnfinishedRequests, 2, "", 48u << 20, dvk_test::kAttackerUid};
      break;
    case kRefusedIdle: {
      const rlimit lowered{4096, 4096};
      prlimit(scene.service->pid(), RLIMIT_NOFILE, &lowered, nullptr);
      plan = {Attacker::Kind::kIdle, 6000, "", 0, dvk_test::kAttackerUid};
      break;
    }
    case kAlone:
      break;
  }
  scene.attacker = std::make_unique<Attacker>(scene.endpoint, plan);
  return scene.attacker->ready() ? "" : "the attacker did not start: " + scene.attacker->failure();
}

void BM_GetVersionBesideAnAttack(benchmark::State& state) {
  const Attack attack = static_cast<Attack>(state.range(0));
  Scene scene;
  const std::string why_not = SetUp(attack, scene);
  if (!why_not.empty()) {
    state.SkipWithError(why_not.c_str());
    for (auto _ : state) {
    }
    return;
  }
  DRVL_SDS::link::SetPipeNameForTesting("\\\\.\\pipe\\" + scene.endpoint);
  DRVL_SDS::DvAppInfoDbV1* handle = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  const GetVersionTimes times = TimeGetVersions(state, *handle);
  ReleaseSecureDataStorageHandle(handle);
  if (attack == kAlone) alone_p99_us = times.p99_us;
  state.counters["p50_us"] = times.p50_us;
  state.counters["p99_us"] = times.p99_us;
  if (alone_p99_us > 0) state.counters["p99_vs_alone"] = times.p99_us / alone_p99_us;
  state.counters["failed"] = static_cast<double>(times.failed);
  if (scene.service->pid() > 0) {
    state.counters["service_peak_MiB"] =
        static_cast<double>(dvk_test::ProcessStatusKiB(scene.service->pid(), "VmHWM:")) / 1024;
  }
}
// 20,000 exchanges take a few seconds; the unfinished requests' 10 s deadline passes within
// the run when the exchanges are slower.
BENCHMARK(BM_GetVersionBesideAnAttack)
    ->ArgName("attack")
    ->Arg(kAlone)
    ->Arg(kUnreadReplies)
    ->Arg(kUnfinishedRequests)
    ->Arg(kRefusedIdle)
    ->Iterations(20000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
