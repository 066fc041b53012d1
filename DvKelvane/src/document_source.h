// Where a document given on the command line comes from: the argument itself, a file named
// after "@", or standard input for "-".
#ifndef DVKELVANE_DOCUMENT_SOURCE_H
#define DVKELVANE_DOCUMENT_SOURCE_H

#include <istream>
#include <string>

namespace dvkelvane {

struct DocumentText {
  bool ok = false;
  std::string text;   // the document, byte for byte, when ok
  std::string error;  // why it could not be read, when not ok
};

// "-" reads input to its end; "@PATH" reads the file PATH; anything else is the document.
DocumentText ReadDocumentArgument(const std::string& argument, std::istream& input);

}  // namespace dvkelvane

#endif  // DVKELVANE_DOCUMENT_SOURCE_H
