// What the service's own threads run at their entry: nothing that escapes their work
// (std::bad_alloc above all) ends the process; it is logged, and the thread goes on.
#ifndef DVKELVANESVC_SERVER_THREAD_ENTRY_H
#define DVKELVANESVC_SERVER_THREAD_ENTRY_H

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "server/service_log.h"

namespace dvksvc {

// Logs the exception being handled (call it only in a catch block), which escaped from
// what the thread was doing; never throws, even when the line cannot be made for want of
// memory.
inline void LogEscaped(ServiceLog& log, const char* doing) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      log.Error(std::string(doing) + ": " + e.what() + "; going on");
    } catch (...) {
      log.Error(std::string(doing) + ": an unknown exception; going on");
    }
  } catch (...) {
  }
}

// Runs body until it returns; when something escapes from it, logs it and runs body again
// after a short pause, so that a thread short of memory does not spin.
template <typename Body>
void RunCaught(ServiceLog& log, const char* doing, Body body) noexcept {
  for (;;) {
    try {
      body();
      return;
    } catch (...) {
      LogEscaped(log, doing);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_THREAD_ENTRY_H
