// A platform whose pipe, processes, service manager, clock, paths, registry and shell follow
// a script, and which records every call it gets as one line of text. The clock is fake:
// Sleep only moves TickCount on. Paths join with '/' and programs need no suffix, on every
// OS.
#ifndef DVKELVANESVCINT_TESTS_SCRIPTED_PLATFORM_H
#define DVKELVANESVCINT_TESTS_SCRIPTED_PLATFORM_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dvk_test {

namespace dvp = DRVL_SDS::platform;

// Replaces the operating system for tests: a test sets the public script members, runs the code,
// then reads the trace, the counters and the captured data. An override typically logs its call,
// takes its result from the script and fills its output only on success. Queued results are used
// up one per call, while single results answer each call alike. TickCount, JoinPath,
// ExecutableFileName and the two user id queries leave no trace line.
inline dvp::ServiceStatus Status(std::uint32_t state, std::uint32_t check_point = 0,
                                 std::uint32_t wait_hint = 0) {
  dvp::ServiceStatus status;
  status.current_state = state;
  status.check_point = check_point;
  status.wait_hint = wait_hint;
  return status;
}

inline std::string Narrow(const DRVL_SDS::DvWString& text) {
  return std::string(text.begin(), text.end());  // ASCII texts of tests
}

// With nothing scripted, a pipe opens at once, its peer has the caller's own user id 1000, writes
// succeed, the first read finds the server closed, and no service manager is available.
class ScriptedPlatform : public dvp::PlatformWrapper {
 public:
  struct StatusStep {
    dvp::ErrorCode result;
    dvp::ServiceStatus status;
  };
  struct WriteStep {
    dvp::ErrorCode result;
    std::uint32_t most;  // the most bytes this write takes
  };
  struct ReadStep {
    dvp::ErrorCode result;
    std::string bytes;
    // Must be at least 1: the count is lowered before it is compared with zero, so a step starting
    // at 0 would not be removed.
    int times = 1;  // the step is repeated this many times
    // There already once the step before is read, so that a read without waiting takes
    // it; otherwise it comes only to a read that waits.
    bool ready = false;
  };

  ScriptedPlatform() : PlatformWrapper(dvp::DefaultPlatform()) {}

  // ---- The script. Every queue is used front first; an empty queue gives the default.
  std::uint32_t now = 0;  // the fake tick count
  dvp::ErrorCode data_folder_result = dvp::kErrorSuccess;
  bool lock_file_exists = false;
  dvp::ErrorCode manager_result = dvp::kErrorCallNotImplemented;  // no manager by default
  dvp::ErrorCode service_result = dvp::kErrorSuccess;
  // Each query uses one step, so a polling loop needs as many steps as it makes queries.
  std::deque<StatusStep> statuses;  // empty: the query fails
  dvp::ErrorCode start_result = dvp::kErrorSuccess;
  std::deque<dvp::ErrorCode> opens;  // empty: success
  std::deque<dvp::ErrorCode> waits;  // empty: success
  dvp::ErrorCode peer_result = dvp::kErrorSuccess;
  dvp::PipePeer peer = UserPeer(1000);
  std::optional<std::uint32_t> caller_user_id = 1000;
  std::optional<std::uint32_t> service_account_user_id;  // no such account
  dvp::ErrorCode image_result = dvp::kErrorSuccess;
  DRVL_SDS::DvWString process_image = Wide("C:/svc/DvKelvaneSvc.exe");  // every process's
  dvp::ErrorCode expand_result = dvp::kErrorSuccess;  // success: the text as it is
  std::deque<WriteStep> writes;                       // empty: success, taking everything
  std::deque<ReadStep> reads;                         // empty: the server has closed
  dvp::ErrorCode registry_result = dvp::kErrorSuccess;
  DRVL_SDS::DvWString registry_value;
  bool file_exists = true;  // every file but the lock file
  dvp::ErrorCode launch_result = dvp::kErrorSuccess;

  // ---- What happened.
  std::vector<std::string> trace;
  // The accepted bytes of all successful writes, joined, so a message sent in pieces reads as one.
  std::string written;
  std::vector<dvp::LaunchRequest> launches;
  // Rises on a successful open and falls on each close: zero at the end means balanced, below zero
  // means a close too many.
  int open_pipes = 0;
  // Manager and service handles share this count.
  int open_service_handles = 0;
  int service_account_lookups = 0;

  // Sets only the user id; ProcessPeer sets only the process id. The other members keep their
  // defaults, so a test chooses which kind of identity the peer shows.
  static dvp::PipePeer UserPeer(std::uint32_t uid) {
    dvp::PipePeer peer;
    peer.user_id = uid;
    return peer;
  }
  static dvp::PipePeer ProcessPeer(std::uint32_t pid) {
    dvp::PipePeer peer;
    peer.process_id = pid;
    return peer;
  }

  // The trace lines that start with prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : trace) {
      // A plain prefix match: "Read" also picks up ReadIfReady and ReadMachineString lines, while
      // "Read " with the space gives ReadPipe calls alone.
      if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
  }

  dvp::ErrorCode OpenPipe(const std::string& name, dvp::PipeHandle* pipe) override {
    Log("OpenPipe " + name);
    const dvp::ErrorCode result = Next(opens, dvp::kErrorSuccess);
    if (result == dvp::kErrorSuccess) {
      ++open_pipes;
      // Each open yields the same handle value, and the pipe calls ignore the handle, so pipes
      // open at the same time share one script.
      pipe->value = 7;
    }
    return result;
  }
  // The timeout is only recorded. Waiting does not move the fake clock; Sleep does.
  dvp::ErrorCode WaitPipe(const std::string& name, std::uint32_t timeout_ms) override {
    Log("WaitPipe " + name + " " + std::to_string(timeout_ms));
    return Next(waits, dvp::kErrorSuccess);
  }
  dvp::ErrorCode SetPipeMessageReadMode(dvp::PipeHandle) override {
    Log("MessageMode");
    return dvp::kErrorSuccess;
  }
  dvp::ErrorCode QueryPipePeer(dvp::PipeHandle, dvp::PipePeer* result) override {
    Log("Peer");
    if (peer_result == dvp::kErrorSuccess) *result = peer;
    return peer_result;
  }
  std::optional<std::uint32_t> CallerUserId() override { return caller_user_id; }
  std::optional<std::uint32_t> ServiceAccountUserId() override {
    // Counted instead of traced, so a test can check how often the lookup is made.
    ++service_account_lookups;
    return service_account_user_id;
  }
  dvp::ErrorCode WritePipe(dvp::PipeHandle, const char* data, std::uint32_t size,
                           std::uint32_t* count) override {
    Log("Write " + std::to_string(size));
    // A step with most 40 against a write of 100 bytes reports 40 and keeps the first 40, leaving
    // the caller to send the other 60. The fallback takes the full size.
    const WriteStep step = Next(writes, WriteStep{dvp::kErrorSuccess, size});
    if (step.result != dvp::kErrorSuccess) return step.result;
    *count = std::min(size, step.most);
    written.append(data, *count);
    return dvp::kErrorSuccess;
  }
  dvp::ErrorCode ReadPipe(dvp::PipeHandle, char* buffer, std::uint32_t size,
                          std::uint32_t* received) override {
    Log("Read " + std::to_string(size));
    return TakeRead(buffer, size, received);
  }
  // The server's close, once the script is used up, is there already.
  dvp::ErrorCode ReadPipeIfReady(dvp::PipeHandle, char* buffer, std::uint32_t size,
                                 std::uint32_t* received) override {
    Log("ReadIfReady " + std::to_string(size));
    // A step that is not ready stays in the queue, for a later ReadPipe to take. An empty queue
    // passes this test and reports the broken pipe.
    if (!reads.empty() && !reads.front().ready) return dvp::kErrorNoData;
    return TakeRead(buffer, size, received);
  }
  void ClosePipe(dvp::PipeHandle) override {
    Log("ClosePipe");
    --open_pipes;
  }

  dvp::ErrorCode ProcessImagePath(std::uint32_t process_id, DRVL_SDS::DvWString* path) override {
    Log("ProcessImagePath " + std::to_string(process_id));
    if (image_result == dvp::kErrorSuccess) *path = process_image;
    return image_result;
  }
  dvp::ErrorCode ExpandEnvironmentText(const DRVL_SDS::DvWString& text,
                                       DRVL_SDS::DvWString* expanded) override {
    Log("Expand " + Narrow(text));
    if (expand_result == dvp::kErrorSuccess) *expanded = text;
    return expand_result;
  }

  dvp::ErrorCode OpenServiceManager(std::uint32_t access, dvp::ServiceHandle* manager) override {
    Log("OpenServiceManager " + Hex(access));
    if (manager_result == dvp::kErrorSuccess) {
      ++open_service_handles;
      // The manager's handle is 1 and a service's is 2; CloseServiceHandle relies on the
      // difference to name what was closed.
      manager->value = 1;
    }
    return manager_result;
  }
  dvp::ErrorCode OpenService(dvp::ServiceHandle, const std::string& name, std::uint32_t access,
                             dvp::ServiceHandle* service) override {
    Log("OpenService " + name + " " + Hex(access));
    if (service_result == dvp::kErrorSuccess) {
      ++open_service_handles;
      service->value = 2;
    }
    return service_result;
  }
  dvp::ErrorCode QueryServiceStatus(dvp::ServiceHandle, dvp::ServiceStatus* status) override {
    Log("Query");
    const StatusStep step = Next(statuses, StatusStep{dvp::kErrorGenFailure, {}});
    if (step.result == dvp::kErrorSuccess) *status = step.status;
    return step.result;
  }
  dvp::ErrorCode StartService(dvp::ServiceHandle) override {
    Log("Start");
    return start_result;
  }
  void CloseServiceHandle(dvp::ServiceHandle handle) override {
    Log(handle.value == 1 ? "CloseManager" : "CloseService");
    --open_service_handles;
  }

  std::uint32_t TickCount() override { return now; }
  void Sleep(std::uint32_t milliseconds) override {
    Log("Sleep " + std::to_string(milliseconds));
    // With now at 0xFFFFFFF0, sleeping 32 ms leaves 16; unsigned subtraction of the two still
    // gives 32.
    now += milliseconds;  // wraps like the real counter
  }

  dvp::ErrorCode CommonDataFolder(DRVL_SDS::DvWString* folder) override {
    Log("CommonDataFolder");
    if (data_folder_result == dvp::kErrorSuccess) *folder = Wide("/data");
    return data_folder_result;
  }
  bool JoinPath(const DRVL_SDS::DvWString& folder, const DRVL_SDS::DvWString& file,
                std::size_t capacity, DRVL_SDS::DvWString* joined) override {
    DRVL_SDS::DvWString result = folder;
    if (!result.empty() && result.back() != '/') result.push_back('/');
    result += file;
    // Capacity includes the terminator: "/data" and "a.txt" join to 11 characters and need 12.
    // When it does not fit, joined is left untouched.
    if (result.size() + 1 > capacity) return false;
    *joined = result;
    return true;
  }
  DRVL_SDS::DvWString ExecutableFileName(const DRVL_SDS::DvWString& stem) override { return stem; }
  bool FileExists(const DRVL_SDS::DvWString& path) override {
    Log("FileExists " + Narrow(path));
    // Any folder will do, since only the end of the path is compared. The length test comes first
    // because the subtraction would wrap for a shorter path.
    if (path.size() >= lock_name_.size() &&
        path.compare(path.size() - lock_name_.size(), lock_name_.size(), lock_name_) == 0) {
      return lock_file_exists;
    }
    return file_exists;
  }

  // Paths compare without regard to ASCII case, as on Windows.
  bool SamePath(const DRVL_SDS::DvWString& a, const DRVL_SDS::DvWString& b) override {
    Log("SamePath " + Narrow(a) + " " + Narrow(b));
    auto lower = [](std::string text) {
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF.
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    // An empty path matches nothing, not even another empty one.
    return !a.empty() && lower(Narrow(a)) == lower(Narrow(b));
  }

  dvp::ErrorCode ReadMachineString(const DRVL_SDS::DvWString& key, std::uint32_t access,
                                   const DRVL_SDS::DvWString& value_name, std::size_t capacity,
                                   DRVL_SDS::DvWString* value) override {
    // The capacity is traced but not enforced, so a long registry_value is returned whole.
    Log("ReadMachineString " + Narrow(key) + " " + Hex(access) + " " + Narrow(value_name) + " " +
        std::to_string(capacity));
    if (registry_result == dvp::kErrorSuccess) *value = registry_value;
    return registry_result;
  }

  dvp::ErrorCode ShellLaunch(const dvp::LaunchRequest& request) override {
    Log("ShellLaunch");
    // The request is kept even when launch_result is a failure, so launches counts attempts.
    launches.push_back(request);
    return launch_result;
  }

  static DRVL_SDS::DvWString Wide(const std::string& ascii) {
    return DRVL_SDS::DvWString(ascii.begin(), ascii.end());
  }

 private:
  template <typename T>
  static T Next(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    // Copied out first, because pop_front destroys the element.
    T value = queue.front();
    queue.pop_front();
    return value;
  }
  dvp::ErrorCode TakeRead(char* buffer, std::uint32_t size, std::uint32_t* received) {
    if (reads.empty()) return dvp::kErrorBrokenPipe;
    ReadStep& step = reads.front();
    // Bytes beyond the caller's buffer are dropped, not kept for the next read: a six-byte step
    // read with size 4 gives four bytes. A repeated step starts again from its first byte.
    const std::uint32_t count = std::min<std::uint32_t>(size, step.bytes.size());
    // The bytes are delivered whatever the step's result, so a script can pair data with an error
    // code.
    std::memcpy(buffer, step.bytes.data(), count);
    *received = count;
    // Saved before the pop, since step refers to the queue's own element.
    const dvp::ErrorCode result = step.result;
    if (--step.times == 0) reads.pop_front();
    return result;
  }
  static std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
  }
  void Log(std::string line) {
    // The lock covers only adding to the trace. Calls and direct reads of trace do not take it, so
    // read them once other threads have finished.
    std::lock_guard<std::mutex> lock(mutex_);
    trace.push_back(std::move(line));
  }

  std::mutex mutex_;
  const DRVL_SDS::DvWString lock_name_ = Wide("DvKelvane-installer.init.lock");
};

}  // namespace dvk_test

#endif  // DVKELVANESVCINT_TESTS_SCRIPTED_PLATFORM_H
