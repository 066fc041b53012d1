#include "exchange_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <system_error>
#include <utility>

namespace dvkelvane {
namespace {

constexpr int kFolderAttempts = 16;

// Opens path for appending, as the library will; the reason when it cannot.
bool CanAppendTo(const std::string& path, std::string& reason) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  std::fclose(file);
  return true;
}

// A new folder of this user's alone in the temporary folder; empty when none can be made.
std::string NewPrivateFolder() {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return "";
  std::random_device entropy;
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const std::filesystem::path folder =
        temp / ("dvkelvane-" + std::to_string(entropy()) + "-" + std::to_string(entropy()));
    // create_directory is false for a folder that exists: nobody else's folder is taken.
    if (!std::filesystem::create_directory(folder, ec)) continue;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    return folder.string();
  }
  return "";
}

}  // namespace

ExchangeLog::ExchangeLog(std::string requested_path, std::ostream& warnings)
    : requested_path_(std::move(requested_path)), warnings_(warnings) {}

bool ExchangeLog::OpenOnce() {
  if (opened_) return false;
  opened_ = true;
  if (!requested_path_.empty()) {
    std::string reason;
    if (CanAppendTo(requested_path_, reason)) {
      path_ = requested_path_;
      requested_ = true;
      return true;
    }
    warnings_ << "DvKelvane: warning: the wire log " << requested_path_ << " cannot be opened ("
              << reason << "); nothing is logged there.\n";
  }
  private_folder_ = NewPrivateFolder();
  if (private_folder_.empty()) return false;
  path_ = (std::filesystem::path(private_folder_) / "wire.log").string();
  return true;
}

ExchangeLog::~ExchangeLog() {
  if (private_folder_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(private_folder_, ec);
}

}  // namespace dvkelvane
