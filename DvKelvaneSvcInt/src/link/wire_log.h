// The wire log: two lines per exchange in the file that SetLogFile chose.
#ifndef DVKELVANESVCINT_LINK_WIRE_LOG_H
#define DVKELVANESVCINT_LINK_WIRE_LOG_H

#include <string>

namespace DRVL_SDS {
namespace link {

// The text logged in place of a reply when the exchange failed.
extern const char* const kCommunicateFailed;

// Sets the process-wide log path; empty turns logging off. Not synchronised: set it before
// exchanges run on other threads.
void SetLogFilePath(const std::string& path);

// Resets the log path to empty (logging off), as at load time.
void ResetLogFilePath();

// Appends "SDK S:" request LF and "SDK R:" reply LF to the log file when logging is on;
// the two lines of one exchange are never parted by another thread's.
// The file is opened for appending in binary mode for this call alone; every failure is
// silent.
void AppendWireLog(const std::string& request, const std::string& reply);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_WIRE_LOG_H
