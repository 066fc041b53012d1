// The verbose log's count of connections that sent no request: at most a line a second,
// none lost at the stop, nothing without --verbose. Time is the test's own.
#include "server/service_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace dvksvc_test {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::EndsWith;

// The lines written to sink so far, each without its time stamp.
std::vector<std::string> Lines(std::FILE* sink) {
  std::rewind(sink);
  std::vector<std::string> lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, sink) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line.substr(line.find(": ") + 2));
  }
  return lines;
}

TEST(ServiceLogTest, ConnectionsWithoutARequestAreCountedAtMostOnceASecondAndAtTheStop) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  dvksvc::ServiceLog log(sink, true);
  const std::chrono::steady_clock::time_point start{};
  log.ClosedWithoutRequest(start);
  for (int i = 1; i <= 8; ++i) log.ClosedWithoutRequest(start + milliseconds(100 * i));
  log.ClosedWithoutRequest(start + milliseconds(1000));  // a second after the first line
  log.ClosedWithoutRequest(start + milliseconds(1500));
  log.ClosedWithoutRequest(start + milliseconds(1600));
  log.FlushCounts();
  log.FlushCounts();  // nothing left to write
  EXPECT_THAT(Lines(sink), ElementsAre("1 connection closed without a request",
                                       "9 connections closed without a request",
                                       "2 connections closed without a request"));
  std::fclose(sink);
}

TEST(ServiceLogTest, WithoutVerboseNoConnectionIsCounted) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  dvksvc::ServiceLog log(sink, false);
  log.ClosedWithoutRequest();
  log.FlushCounts();
  log.Info("stopped");
  EXPECT_THAT(Lines(sink), ElementsAre(EndsWith("stopped")));
  std::fclose(sink);
}

}  // namespace
}  // namespace dvksvc_test
