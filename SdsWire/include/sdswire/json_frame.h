// Finding the end of one JSON value in a stream of bytes, without parsing it.
//
// Both ends of the SDS-V1 wire send one JSON text per connection with no length prefix and
// no terminator: the reader knows it has the whole text when the bytes received hold one
// complete JSON value. JsonFrameScanner is fed the bytes as they arrive, in pieces of any
// size, and tells when that is so, or when the bytes can never become one.
//
// What it accepts is what JsonCpp's Reader accepts in its default mode: white space (space,
// tab, line feed, carriage return) and comments (// to the end of the line, /* to */)
// before and between tokens, any value at the top level (object, array, string, number,
// true, false, null), strings whose quote may be escaped by a backslash. It checks the
// structure (brackets, member names, colons, commas), not the contents of a token: escape
// sequences, number ranges and text encodings are the parser's business, so a complete
// value may still fail to parse. Bytes after the complete value are not examined.
#ifndef SDSWIRE_JSON_FRAME_H
#define SDSWIRE_JSON_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sdswire {

class JsonFrameScanner {
 public:
  enum class Status {
    kIncomplete,  // more bytes may complete the value
    kComplete,    // the bytes so far hold one complete value
    kInvalid,     // no bytes that follow can make one value of these
  };

  // Nesting deeper than this is invalid: deeper than any reader on either end accepts.
  static constexpr std::size_t kMaxNesting = 4096;

  // Examines bytes, which follow those fed before. Once the status is complete or invalid,
  // further bytes are ignored.
  Status Feed(std::string_view bytes);

  // Tells that no more bytes will come. A number at the top level is then complete (it ends
  // only where something else begins); any other unfinished value is invalid.
  Status Finish();

  Status status() const { return status_; }

  // When complete: the count of bytes fed, from the first, through the value's last byte.
  std::size_t value_end() const { return value_end_; }

  // Forgets every byte fed, for a new text.
  void Reset() { *this = JsonFrameScanner(); }

 private:
  enum class Lexer : std::uint8_t {
    kBetweenTokens,
    kSlash,  // after '/': a comment must start
    kLineComment,
    kBlockComment,
    kBlockCommentStar,  // in a block comment, after '*'
    kString,
    kStringEscape,  // in a string, after '\'
    kLiteral,       // in true, false or null
    kInteger,
    kFraction,
    kExponentSign,
    kExponentDigits,
  };
  enum class Expect : std::uint8_t {
    kValue,
    kValueOrArrayEnd,  // right after '['
    kNameOrObjectEnd,  // right after '{'
    kName,             // after ',' in an object
    kColon,
    kCommaOrEnd,  // after a value inside an array or object
  };

  // Handles one byte between tokens; false when it makes the text invalid.
  bool StartToken(char c);
  void EndValue();
  bool OpenContainer(char kind);
  bool CloseContainer(char kind);

  Status status_ = Status::kIncomplete;
  Lexer lexer_ = Lexer::kBetweenTokens;
  Expect expect_ = Expect::kValue;
  bool string_is_name_ = false;
  const char* literal_rest_ = nullptr;  // the letters of the literal still to come
  // '{' or '[' for every open container, in nesting_[0, depth_): the string only grows, so
  // that closing a container costs no call.
  std::string nesting_;
  std::size_t depth_ = 0;
  std::size_t fed_ = 0;  // bytes examined so far
  std::size_t value_end_ = 0;
};

}  // namespace sdswire

#endif  // SDSWIRE_JSON_FRAME_H
