// The buffer that one exchange reads its reply into.
#ifndef DVKELVANESVCINT_LINK_RECEIVE_BUFFER_H
#define DVKELVANESVCINT_LINK_RECEIVE_BUFFER_H

namespace DRVL_SDS {
namespace link {

// A buffer of kReceiveBufferSize bytes for the lifetime of this object. Buffers are kept
// process-wide and reused by later exchanges, on whatever thread, so that an exchange
// neither allocates nor zero-fills a fresh 1 MiB (the contents are whatever an earlier
// exchange left: what a read stored is known from its count). At most a few idle buffers
// are kept; more are freed. Safe to use from several threads at once.
//
// Not thread_local: with MinGW's emulated TLS the destructor of a thread_local object may
// run after its storage was freed at thread exit, and a process that makes many threads
// would hold one buffer per thread that ever exchanged.
class ReceiveBuffer {
 public:
  ReceiveBuffer();
  ~ReceiveBuffer();
  ReceiveBuffer(const ReceiveBuffer&) = delete;
  ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

  char* data() const { return data_; }

 private:
  char* data_;
};

// Frees the idle buffers; later exchanges allocate again. For the library's unload (and
// tests): REQUIRES: no exchange runs.
void ReleaseIdleReceiveBuffers();

// How many idle buffers are kept now. For tests.
int IdleReceiveBufferCount();

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_RECEIVE_BUFFER_H
