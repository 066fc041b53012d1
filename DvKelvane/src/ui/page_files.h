// The files of the manager's web page, built into the program (cmake/EmbedFiles.cmake
// writes the table from DvKelvane/src/ui/page/), so that the page needs no file and no
// network at run time.
#ifndef DVKELVANE_UI_PAGE_FILES_H
#define DVKELVANE_UI_PAGE_FILES_H

#include <cstddef>
#include <string>

namespace dvkelvane {
namespace ui {

struct PageFile {
  const char* path;  // "/index.html": the URL path under which the file is served
  const unsigned char* data;
  std::size_t size;
};

extern const PageFile kPageFiles[];
extern const std::size_t kPageFileCount;

// The file served under path, or nullptr.
const PageFile* FindPageFile(const std::string& path);

// The Content-Type for a file path, from its extension.
const char* ContentTypeOf(const std::string& path);

}  // namespace ui
}  // namespace dvkelvane

#endif  // DVKELVANE_UI_PAGE_FILES_H
