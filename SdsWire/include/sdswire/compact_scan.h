// Texts already in the compact form, read without building a document. A text that the
// JSON library reads and the compact writer (compact_json.h, in the library's form, where a
// zero byte would end a string) writes back byte for byte can be taken as it is: the scan
// accepts only such texts, and a text that it refuses is one for the JSON library to read.
// It is a fast path beside the reader, never a reader of other rules: it refuses more than
// it must (any real number, any white space or comment, nesting past kMaxScannedNesting),
// wherever telling a text apart would cost what parsing it does.
#ifndef SDSWIRE_COMPACT_SCAN_H
#define SDSWIRE_COMPACT_SCAN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sdswire {

// Deeper texts are left to the JSON library, whose own limit lies far beyond.
constexpr std::size_t kMaxScannedNesting = 64;

// The most member names that one call below reads: callers size their arrays by it.
constexpr std::size_t kMaxScannedNames = 8;

// True when text is one JSON value, nothing before or after it, that the compact writer
// writes back as the same bytes once the JSON library has read it.
bool IsWrittenCompact(std::string_view text);

// One item of a FIND reply: its key read as text, and the compact text of its value.
struct ScannedItem {
  std::string key;
  std::string value;
};

// Reads reply when it is a successful FIND reply in the form that the service writes
// (reply_text.h), {"_COLLECTION":c,"_DATA":[{"_DATA":v,"_KEY":k},...],"_ERROR":"SUCCESS"},
// with every part written compact: c into collection and the items appended to items, as
// reading the reply with the JSON library and writing each "_DATA" back would give them.
// False, with both untouched, for any other text.
bool ScanFindReply(std::string_view reply, std::string& collection,
                   std::vector<ScannedItem>& items);

// Reads, when object is a JSON object written compact, its members named names[0] to
// names[count - 1] into texts[0] to texts[count - 1], when each is a string or absent (an
// absent member gives the empty text). False, with texts untouched, for any other text or
// when a named member holds anything else.
bool ScanStringMembers(std::string_view object, const char* const names[], std::size_t count,
                       std::string texts[]);

// Finds, when object is a JSON object written compact, its members named names[0] to
// names[count - 1]: texts[i] is the written text of that member's value (as the compact
// writer writes it alone), or empty when object has no such member. False, with texts
// untouched, for any other text.
bool ScanMemberTexts(std::string_view object, const std::string_view names[], std::size_t count,
                     std::string_view texts[]);

// Writes into out what reading object with the JSON library, setting its members named
// names[0] to names[count - 1] to the strings texts[0] to texts[count - 1], and writing it
// back compact gives, when object is a JSON object whose members' values are written
// compact, the members themselves in any order, each name once: the members are put in the
// writer's order, and their texts are copied. names are in the writer's order (ascending
// bytes, a prefix first) and no text holds a zero byte. False, with out untouched, for any
// other object.
bool WriteWithStringMembers(std::string_view object, const std::string_view names[],
                            const std::string_view texts[], std::size_t count, std::string& out);

// Reads written, one JSON string written compact with nothing before or after it, into text
// as the JSON library reads it. False, with text untouched, for any other text.
bool ReadWrittenString(std::string_view written, std::string& text);

}  // namespace sdswire

#endif  // SDSWIRE_COMPACT_SCAN_H
