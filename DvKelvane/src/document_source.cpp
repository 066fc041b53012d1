/*
 * Fetches the text of a document argument from the source that its first character selects, and
 * hands failures back in the result, so the caller must test ok before using text.
 */
#include "document_source.h"

#include <fstream>
#include <sstream>

namespace dvkelvane {

DocumentText ReadDocumentArgument(const std::string& argument, std::istream& input) {
  DocumentText result;
  if (argument == "-") {
    std::ostringstream text;
    text << input.rdbuf();
    result.ok = !input.bad();
    result.text = text.str();
    if (!result.ok) result.error = "standard input could not be read";
    return result;
  }
  if (!argument.empty() && argument[0] == '@') {
    const std::string path = argument.substr(1);
    // Binary mode keeps the bytes as they are; on Windows, text mode would turn each \r\n into \n.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      result.error = "the file '" + path + "' could not be opened";
      return result;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
      result.error = "the file '" + path + "' could not be read";
      return result;
    }
    result.ok = true;
    result.text = text.str();
    return result;
  }
  result.ok = true;
  result.text = argument;
  return result;
}

}  // namespace dvkelvane
