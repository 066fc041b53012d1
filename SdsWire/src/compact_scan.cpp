#include "sdswire/compact_scan.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace sdswire {
namespace {

// Walks a text by the compact writer's rules, refusing at the first byte that the writer
// would not have written there.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool AtEnd() const { return p_ == end_; }
  const char* position() const { return p_; }

  bool Take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool Take(std::string_view text) {
    if (static_cast<std::size_t>(end_ - p_) < text.size() ||
        std::memcmp(p_, text.data(), text.size()) != 0) {
      return false;
    }
    p_ += text.size();
    return true;
  }

  // A string, its bytes as read appended to decoded when given. The writer escapes the
  // quote, the backslash, \b \f \n \r \t, and the other bytes below 0x20 as \u00XX in
  // upper-case hex; every other byte it writes as it is. (A zero byte would have ended
  // the string.)
  bool String(std::string* decoded) {
    if (!Take('"')) return false;
    const char* run = p_;  // bytes not yet appended
    while (p_ != end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (decoded != nullptr) decoded->append(run, p_);
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++p_;
        continue;
      }
      if (decoded != nullptr) decoded->append(run, p_);
      if (++p_ == end_) return false;
      char byte = 0;
      switch (*p_++) {
        case '"':
          byte = '"';
          break;
        case '\\':
          byte = '\\';
          break;
        case 'b':
          byte = '\b';
          break;
        case 'f':
          byte = '\f';
          break;
        case 'n':
          byte = '\n';
          break;
        case 'r':
          byte = '\r';
          break;
        case 't':
          byte = '\t';
          break;
        case 'u': {
          int value = 0;
          if (!Take("00") || !HexDigit(value) || !HexDigit(value)) return false;
          if (value == 0 || value >= 0x20 || value == '\b' || value == '\f' || value == '\n' ||
              value == '\r' || value == '\t') {
            return false;  // written otherwise, or not at all
          }
          byte = static_cast<char>(value);
          break;
        }
        default:
          return false;  // "\/" and the other escapes are never written
      }
      if (decoded != nullptr) decoded->push_back(byte);
      run = p_;
    }
    return false;
  }

  // Any value; depth counts the arrays and objects around it.
  bool Value(std::size_t depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '"':
        return String(nullptr);
      case '[':
        return Array(depth + 1);
      case '{':
        return Object(depth + 1);
      case 't':
        return Take("true");
      case 'f':
        return Take("false");
      case 'n':
        return Take("null");
      default:
        return Integer();
    }
  }

  // An object's members: each name decoded, in strictly ascending byte order as the writer
  // orders them (a name given twice would be read as one member), then visit(name) reads
  // the member's value.
  template <typename Visit>
  bool Members(std::size_t depth, const Visit& visit) {
    if (depth > kMaxScannedNesting || !Take('{')) return false;
    if (Take('}')) return true;
    std::string name;
    std::string before;
    for (bool first = true;; first = false) {
      name.clear();
      if (!String(&name) || (!first && !(before < name)) || !Take(':')) return false;
      if (!visit(name)) return false;
      if (Take('}')) return true;
      if (!Take(',')) return false;
      std::swap(name, before);
    }
  }

 private:
  bool HexDigit(int& value) {
    if (p_ == end_) return false;
    const char c = *p_++;
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;  // the writer's hex is upper-case
    }
    value = value * 16 + digit;
    return true;
  }

  // The writer writes an integer in decimal only when it fits 32 bits, signed or unsigned;
  // wider ones, and every real, it writes as reals, whose text is left to the JSON library.
  bool Integer() {
    const bool negative = Take('-');
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    if (*p_ == '0') {
      ++p_;
      // "-0" reads as 0; digits after a leading zero are not JSON.
      return !negative && (p_ == end_ || *p_ < '0' || *p_ > '9');
    }
    std::uint64_t value = 0;
    int digits = 0;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
      if (++digits > 10) return false;
      value = value * 10 + static_cast<std::uint64_t>(*p_++ - '0');
    }
    return value <= (negative ? std::uint64_t{2147483648u} : std::uint64_t{4294967295u});
  }

  bool Array(std::size_t depth) {
    if (depth > kMaxScannedNesting || !Take('[')) return false;
    if (Take(']')) return true;
    for (;;) {
      if (!Value(depth)) return false;
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool Object(std::size_t depth) {
    return Members(depth, [&](const std::string&) { return Value(depth); });
  }

  const char* p_;
  const char* end_;
};

}  // namespace

bool IsWrittenCompact(std::string_view text) {
  Scanner scanner(text);
  return scanner.Value(0) && scanner.AtEnd();
}

bool ScanFindReply(std::string_view reply, std::string& collection,
                   std::vector<ScannedItem>& items) {
  Scanner scanner(reply);
  std::string scanned_collection;
  std::vector<ScannedItem> scanned;
  if (!scanner.Take(R"({"_COLLECTION":)") || !scanner.String(&scanned_collection) ||
      !scanner.Take(R"(,"_DATA":[)")) {
    return false;
  }
  if (!scanner.Take(']')) {
    for (;;) {
      ScannedItem item;
      if (!scanner.Take(R"({"_DATA":)")) return false;
      const char* value = scanner.position();
      // Inside the reply, an item's value is nested in two objects and an array.
      if (!scanner.Value(3)) return false;
      item.value.assign(value, scanner.position());
      if (!scanner.Take(R"(,"_KEY":)") || !scanner.String(&item.key) || !scanner.Take('}')) {
        return false;
      }
      scanned.push_back(std::move(item));
      if (scanner.Take(']')) break;
      if (!scanner.Take(',')) return false;
    }
  }
  if (!scanner.Take(R"(,"_ERROR":"SUCCESS"})") || !scanner.AtEnd()) return false;
  collection = std::move(scanned_collection);
  items.reserve(items.size() + scanned.size());
  for (ScannedItem& item : scanned) items.push_back(std::move(item));
  return true;
}

bool ScanStringMembers(std::string_view object, const char* const names[], std::size_t count,
                       std::string texts[]) {
  Scanner scanner(object);
  std::vector<std::string> found(count);
  const bool scanned = scanner.Members(1, [&](const std::string& name) {
    for (std::size_t i = 0; i < count; ++i) {
      if (name == names[i]) return scanner.String(&found[i]);
    }
    return scanner.Value(1);
  });
  if (!scanned || !scanner.AtEnd()) return false;
  for (std::size_t i = 0; i < count; ++i) texts[i] = std::move(found[i]);
  return true;
}

}  // namespace sdswire
