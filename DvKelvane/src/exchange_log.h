// The wire log that the manager always exchanges through, so that after a false it can read
// what the service answered (last_reply.h): the file that --log names, or else a private
// temporary file that is removed again when the manager ends. Nothing is opened or made
// before the first call that needs it, so that subcommands that never call the library
// (and usage errors) leave no file behind.
#ifndef DVKELVANE_EXCHANGE_LOG_H
#define DVKELVANE_EXCHANGE_LOG_H

#include <iosfwd>
#include <string>

namespace dvkelvane {

class ExchangeLog {
 public:
  // requested_path is the --log file, empty for none. A file that cannot be opened for
  // appending is reported on warnings and replaced by a private one.
  ExchangeLog(std::string requested_path, std::ostream& warnings);
  ~ExchangeLog();
  ExchangeLog(const ExchangeLog&) = delete;
  ExchangeLog& operator=(const ExchangeLog&) = delete;

  // Opens the log on the first call: true when path() has just been chosen and is to be
  // handed to SetLogFile; false on later calls, or when not even a private file could be
  // made.
  bool OpenOnce();
  // The file that SetLogFile was given; empty before OpenOnce or when none could be made.
  const std::string& path() const { return path_; }
  // True when path() is the file that --log named.
  bool requested() const { return requested_; }

 private:
  std::string requested_path_;
  std::ostream& warnings_;
  bool opened_ = false;
  std::string path_;
  std::string private_folder_;  // removed with what it holds; empty when --log is used
  bool requested_ = false;
};

}  // namespace dvkelvane

#endif  // DVKELVANE_EXCHANGE_LOG_H
