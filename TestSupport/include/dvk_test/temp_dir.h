// A fresh folder for one test, removed with everything in it afterwards.
#ifndef DVK_TEST_TEMP_DIR_H
#define DVK_TEST_TEMP_DIR_H

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace dvk_test {

// Owns its folder for as long as the object lives, so it must outlive whatever uses the files.
// Copying is barred because the first copy to go would delete the folder under the other.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    std::ostringstream name;
    name << "dvk-test-" << std::hex << rd() << rd();
    path_ = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Binary mode keeps line ends as stored. A file that cannot be opened reads as empty text.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace dvk_test

#endif  // DVK_TEST_TEMP_DIR_H
