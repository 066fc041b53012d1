// Serves connections on the service's named pipe by the connection model of
// server/client_connection.h. The pipe: message type, unlimited instances, local clients
// only, the first instance made with FILE_FLAG_FIRST_PIPE_INSTANCE (so that a pipe another
// process holds is found at start), and a security descriptor that gives LocalSystem and
// Administrators full access and authenticated users read and write.
//
// Each serving thread keeps an instance of its own waiting in ConnectNamedPipe, reads the
// client's first bytes bounded by a short wait, and serves a request complete by then,
// writing a reply that fits the pipe's buffer and waiting briefly for the client's close.
// Every other connection is parked, and so is one whose client keeps its end open after the
// reply: its instance, with a read or write pending on an I/O completion port that a few
// reader threads wait on; the serving thread makes itself a new instance.
#ifndef DVKELVANESVC_SERVER_WIN32_PIPE_SERVER_H
#define DVKELVANESVC_SERVER_WIN32_PIPE_SERVER_H

#include <windows.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/request_handler.h"
#include "server/client_connection.h"
#include "server/deadline_keeper.h"
#include "server/memory_budget.h"
#include "server/service_log.h"
#include "server/serving_pool.h"

namespace dvksvc {

class PipeServer : private ServingDoor {
 public:
  PipeServer(std::wstring pipe_name, const RequestHandler& handler, ServiceLog& log,
             ServeLimits limits = ServeLimits(), ServingCounts counts = ServingCounts(),
             int reader_threads = 4);
  ~PipeServer() override;
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Creates the first instance (failing when another process holds the name) and starts
  // the threads. STORE_ERROR saying why when the pipe cannot be made.
  Status Start();
  // Lets requests being served finish, ends every thread and drops the parked connections.
  void Stop();

 private:
  struct Parked;
  struct PipeSeat;

  // ServingDoor
  std::unique_ptr<Seat> NewSeat() override;
  Wait WaitForClient(Seat& seat) override;
  void Serve(Seat& seat) override;
  void WakeWaiting(int count) override;

  HANDLE NewInstance(bool first, DWORD& error);
  // Reads the client's first bytes and answers what is complete by then, on the serving
  // thread. connection is reset when it is over; else it is to be parked, and the result
  // says whether its reply is out already (waiting for the client's close).
  bool ServeAtOnce(PipeSeat& own, std::unique_ptr<ClientConnection>& connection);
  // Hands the seat's instance to a parked connection; the seat makes another.
  void Park(PipeSeat& own, std::unique_ptr<ClientConnection> connection, bool lingering);
  // Starts the next read or write that parked waits for, or finishes it when done.
  void Continue(Parked* parked);
  // The pending operation of parked completed with error and transferred bytes: takes it
  // in (Advance) and starts the next (Continue). What escapes drops the connection.
  void Completed(Parked* parked, DWORD error, DWORD transferred);
  void Advance(Parked* parked, DWORD error, DWORD transferred);
  void Finish(Parked* parked);
  void ReadParked();

  const std::wstring pipe_name_;
  ServiceLog& log_;
  MemoryBudget budget_;
  const ServeContext context_;
  const int reader_count_;
  SECURITY_ATTRIBUTES security_{};
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  HANDLE stop_event_ = nullptr;
  HANDLE port_ = nullptr;
  HANDLE first_instance_ = INVALID_HANDLE_VALUE;  // for the first seat
  DeadlineKeeper keeper_;
  ServingPool pool_;
  std::vector<std::thread> readers_;
  bool stopped_ = false;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_WIN32_PIPE_SERVER_H
