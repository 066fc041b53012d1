/*
 * Finds an embedded page file by its exact URL path and picks a Content-Type by extension; the
 * caller turns "/" into "/index.html" first.
 */
#include "ui/page_files.h"

namespace dvkelvane {
namespace ui {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const PageFile* FindPageFile(const std::string& path) {
  for (std::size_t i = 0; i < kPageFileCount; ++i) {
    if (path == kPageFiles[i].path) return &kPageFiles[i];
  }
  return nullptr;
}

const char* ContentTypeOf(const std::string& path) {
  if (EndsWith(path, ".html")) return "text/html; charset=utf-8";
  if (EndsWith(path, ".css")) return "text/css; charset=utf-8";
  if (EndsWith(path, ".js")) return "text/javascript; charset=utf-8";
  if (EndsWith(path, ".svg")) return "image/svg+xml";
  // Suffixes match by case, so "/a.HTML" ends up here, as does "/a.png".
  return "application/octet-stream";
}

}  // namespace ui
}  // namespace dvkelvane
