/*
 * Finds where one top-level JSON value ends in text that arrives in pieces, without building a
 * tree. Feed drives a byte state machine: lexer_ tells which token is open, expect_ what may come
 * next, and nesting_ with depth_ which containers are open. All of this lasts between calls, so a
 * piece may break off anywhere, even inside an escape or a literal. Once EndValue finds no
 * container open the status is complete, and Feed takes no further bytes. Finish is called when
 * the input ends, to settle a top-level number that nothing followed.
 */
#include "sdswire/json_frame.h"

#include "word_sweep.h"

namespace sdswire {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

JsonFrameScanner::Status JsonFrameScanner::Feed(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  const char* data = bytes.data();
  while (i < n && status_ == Status::kIncomplete) {
    const char c = data[i];
    switch (lexer_) {
      case Lexer::kString: {
        // The bulk of any text: skip plain bytes in one sweep.
        i += word_sweep::UntilQuoteOrBackslash(data + i, data + n);
        if (i == n) break;
        if (data[i] == '\\') {
          lexer_ = Lexer::kStringEscape;
          ++i;
          break;
        }
        // The string ends. What compact text holds next, taken here in one step with the
        // same effect as byte by byte: after a name, ':' and a string value; after a value
        // in an object, ',' and the next name.
        if (string_is_name_) {
          // All three bytes must be in this piece; otherwise the slower path below takes them one
          // at a time. In "a":"b" the step of 3 goes from the quote after a to b, with lexer_
          // still kString.
          if (n - i > 2 && data[i + 1] == ':' && data[i + 2] == '"') {
            expect_ = Expect::kValue;
            string_is_name_ = false;
            i += 3;
            break;
          }
          expect_ = Expect::kColon;
        } else {
          // fed_ counts the earlier pieces only until Feed returns, so i is added to it; the 1
          // takes in the closing quote.
          value_end_ = fed_ + i + 1;
          EndValue();
          // In an array the string after a comma is a value, not a name, so only objects take this
          // step. The depth test comes first because it guards the index.
          if (depth_ != 0 && n - i > 2 && data[i + 1] == ',' && data[i + 2] == '"' &&
              nesting_[depth_ - 1] == '{') {
            expect_ = Expect::kName;
            string_is_name_ = true;
            i += 3;
            break;
          }
        }
        lexer_ = Lexer::kBetweenTokens;
        ++i;
        break;
      }
      case Lexer::kStringEscape:
        lexer_ = Lexer::kString;  // the escaped byte never ends the string
        ++i;
        break;
      case Lexer::kLiteral:
        if (c != *literal_rest_) {
          status_ = Status::kInvalid;
          break;
        }
        ++i;
        // literal_rest_ points at the letters still to match, so a piece ending in "tr" leaves it
        // at "ue" for the next one.
        if (*++literal_rest_ == '\0') {
          lexer_ = Lexer::kBetweenTokens;
          value_end_ = fed_ + i;
          EndValue();
        }
        break;
      case Lexer::kInteger:
      case Lexer::kFraction:
      case Lexer::kExponentSign:
      case Lexer::kExponentDigits: {
        // The number's extent follows the reader's: digits, then optionally '.' and digits,
        // then optionally 'e' or 'E', a sign and digits. The first other byte ends it.
        Lexer next = lexer_;
        if (IsDigit(c)) {
          if (lexer_ == Lexer::kExponentSign) next = Lexer::kExponentDigits;
        } else if (c == '.' && lexer_ == Lexer::kInteger) {
          next = Lexer::kFraction;
        } else if ((c == 'e' || c == 'E') &&
                   (lexer_ == Lexer::kInteger || lexer_ == Lexer::kFraction)) {
          next = Lexer::kExponentSign;
        } else if ((c == '+' || c == '-') && lexer_ == Lexer::kExponentSign) {
          next = Lexer::kExponentDigits;
        } else {
          lexer_ = Lexer::kBetweenTokens;
          // c is not part of the number, so nothing is added for it: for 12, the end lies at the
          // comma. At the top level EndValue stops the loop, and c stays unconsumed.
          value_end_ = fed_ + i;
          EndValue();  // c is examined again as what follows the number
          break;
        }
        lexer_ = next;
        ++i;
        break;
      }
      case Lexer::kSlash:
        if (c == '/') {
          lexer_ = Lexer::kLineComment;
        } else if (c == '*') {
          lexer_ = Lexer::kBlockComment;
        } else {
          status_ = Status::kInvalid;
          break;
        }
        ++i;
        break;
      case Lexer::kLineComment: {
        while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
        if (i < n) {
          lexer_ = Lexer::kBetweenTokens;
          ++i;
        }
        break;
      }
      case Lexer::kBlockComment: {
        const void* star = std::memchr(data + i, '*', n - i);
        if (star == nullptr) {
          i = n;
        } else {
          i = static_cast<const char*>(star) - data + 1;
          lexer_ = Lexer::kBlockCommentStar;
        }
        break;
      }
      case Lexer::kBlockCommentStar:
        if (c == '/') {
          lexer_ = Lexer::kBetweenTokens;
        } else if (c != '*') {
          lexer_ = Lexer::kBlockComment;
        }
        ++i;
        break;
      case Lexer::kBetweenTokens:
        value_end_ = fed_ + i + 1;  // in case c closes the top-level value
        if (!StartToken(c)) {
          status_ = Status::kInvalid;
          break;
        }
        ++i;
        break;
    }
  }
  // Counts only consumed bytes: one that was refused, or that follows a complete value, is left
  // out.
  fed_ += i;
  return status_;
}

JsonFrameScanner::Status JsonFrameScanner::Finish() {
  if (status_ != Status::kIncomplete) return status_;
  // A number has no closing byte, so 42 alone stays incomplete until this call. Anything else
  // still open, an empty input included, can no longer become a value.
  const bool number_open = lexer_ == Lexer::kInteger || lexer_ == Lexer::kFraction ||
                           lexer_ == Lexer::kExponentSign || lexer_ == Lexer::kExponentDigits;
  if (number_open && depth_ == 0) {
    value_end_ = fed_;
    status_ = Status::kComplete;
  } else {
    status_ = Status::kInvalid;
  }
  return status_;
}

// Returns false when c cannot stand here. Spaces and comments leave expect_ as it was, so they may
// come between any two tokens.
bool JsonFrameScanner::StartToken(char c) {
  if (IsSpace(c)) return true;
  if (c == '/') {
    lexer_ = Lexer::kSlash;
    return true;
  }
  switch (expect_) {
    case Expect::kColon:
      if (c != ':') return false;
      expect_ = Expect::kValue;
      return true;
    case Expect::kCommaOrEnd:
      if (c == ',') {
        // depth_ is at least 1 here, since EndValue sets kCommaOrEnd only inside a container.
        // After a comma the states without an end are used, so {} passes but {"a":1,} is refused.
        expect_ = nesting_[depth_ - 1] == '{' ? Expect::kName : Expect::kValue;
        return true;
      }
      return CloseContainer(c);
    case Expect::kNameOrObjectEnd:
      if (c == '}') return CloseContainer(c);
      [[fallthrough]];
    case Expect::kName:
      if (c != '"') return false;
      lexer_ = Lexer::kString;
      string_is_name_ = true;
      return true;
    case Expect::kValueOrArrayEnd:
      if (c == ']') return CloseContainer(c);
      [[fallthrough]];
    case Expect::kValue:
      break;
  }
  switch (c) {
    case '{':
    case '[':
      return OpenContainer(c);
    case '"':
      lexer_ = Lexer::kString;
      string_is_name_ = false;
      return true;
    case 't':
      literal_rest_ = "rue";
      lexer_ = Lexer::kLiteral;
      return true;
    case 'f':
      literal_rest_ = "alse";
      lexer_ = Lexer::kLiteral;
      return true;
    case 'n':
      literal_rest_ = "ull";
      lexer_ = Lexer::kLiteral;
      return true;
    default:
      if (IsDigit(c) || c == '-') {
        lexer_ = Lexer::kInteger;
        return true;
      }
      return false;
  }
}

void JsonFrameScanner::EndValue() {
  if (depth_ == 0) {
    status_ = Status::kComplete;
  } else {
    expect_ = Expect::kCommaOrEnd;
  }
}

bool JsonFrameScanner::OpenContainer(char kind) {
  if (depth_ >= kMaxNesting) return false;
  // nesting_ keeps its size when containers close, and entries from depth_ on are stale; they are
  // overwritten before the vector grows.
  if (depth_ == nesting_.size()) {
    nesting_.push_back(kind);
  } else {
    nesting_[depth_] = kind;
  }
  ++depth_;
  expect_ = kind == '{' ? Expect::kNameOrObjectEnd : Expect::kValueOrArrayEnd;
  return true;
}

bool JsonFrameScanner::CloseContainer(char kind) {
  const char open = kind == '}' ? '{' : (kind == ']' ? '[' : '\0');
  if (open == '\0' || depth_ == 0 || nesting_[depth_ - 1] != open) return false;
  --depth_;
  // A closed container is itself a value of the one around it. In [[1]] the first ']' leaves depth
  // 1 and expects a comma or an end; the second reaches 0 and completes the frame.
  EndValue();
  return true;
}

}  // namespace sdswire
