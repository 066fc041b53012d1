#include "sdswire/compact_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "sdswire/compact_json.h"
#include "word_sweep.h"

namespace sdswire {
namespace {

// Member names are short and mostly differ in their first byte, which is compared first:
// in line, byte by byte as unsigned values (the writer's order), rather than through a call
// per name.
bool NameBefore(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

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

  // A literal (a frame's member names, a keyword): its length is known here, so that the
  // comparison is made in line.
  template <std::size_t N>
  bool Take(const char (&text)[N]) {
    constexpr std::size_t kLength = N - 1;
    if (static_cast<std::size_t>(end_ - p_) < kLength || std::memcmp(p_, text, kLength) != 0) {
      return false;
    }
    p_ += kLength;
    return true;
  }

  // A string, raw its bytes between the quotes as written, escaped whether any of them is
  // an escape. The writer escapes the quote, the backslash, \b \f \n \r \t, and the other
  // bytes below 0x20 as \u00XX in upper-case hex; every other byte it writes as it is. (A
  // zero byte would have ended the string.)
  bool String(std::string_view& raw, bool& escaped) {
    if (!Take('"')) return false;
    const char* begin = p_;
    escaped = false;
    for (;;) {
      p_ += word_sweep::UntilWrittenEscape(p_, end_);
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      if (*p_ == '"') break;
      escaped = true;  // a backslash
      if (++p_ == end_) return false;
      switch (*p_++) {
        case '"':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u': {
          int value = 0;
          if (!Take("00") || !HexDigit(value) || !HexDigit(value)) return false;
          if (value == 0 || value >= 0x20 || value == '\b' || value == '\f' || value == '\n' ||
              value == '\r' || value == '\t') {
            return false;  // written otherwise, or not at all
          }
          break;
        }
        default:
          return false;  // "\/" and the other escapes are never written
      }
    }
    raw = std::string_view(begin, static_cast<std::size_t>(p_ - begin));
    ++p_;
    return true;
  }

  // A string, its bytes as read appended to decoded.
  bool String(std::string& decoded) {
    std::string_view raw;
    bool escaped = false;
    if (!String(raw, escaped)) return false;
    AppendRead(raw, escaped, decoded);
    return true;
  }

  // Appends the bytes that the reader reads from raw, a string's bytes that String took.
  static void AppendRead(std::string_view raw, bool escaped, std::string& out) {
    if (!escaped) {
      out.append(raw);
      return;
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // The bytes up to the next escape as they are, in one piece.
      const std::size_t escape = std::min(raw.find('\\', i), raw.size());
      out.append(raw.data() + i, escape - i);
      i = escape;
      if (i == raw.size()) break;
      switch (raw[++i]) {
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          out.push_back(static_cast<char>(HexValue(raw[i + 3]) * 16 + HexValue(raw[i + 4])));
          i += 4;
          break;
        default:
          out.push_back(raw[i]);  // the quote or the backslash
          break;
      }
    }
  }

  // Any value; depth counts the arrays and objects around it. A string, the most common
  // value, is taken in line; the others through a call.
  SDSWIRE_ALWAYS_INLINE bool Value(std::size_t depth) {
    if (p_ != end_ && *p_ == '"') {
      std::string_view raw;
      bool escaped = false;
      return String(raw, escaped);
    }
    return OtherValue(depth);
  }

  // Any value but a string. The scan's recursion goes through this one call, so that the
  // string case stays in line in every caller of Value.
  __attribute__((noinline)) bool OtherValue(std::size_t depth) {
    if (p_ == end_) return false;
    switch (*p_) {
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

  // An object's members: each name as read, in strictly ascending byte order as the writer
  // orders them (a name given twice would be read as one member), then visit(name) reads
  // the member's value.
  // With in_order false the names may come in any order (each still once, which the caller
  // checks): an object that the writer would write in another order.
  template <typename Visit>
  bool Members(std::size_t depth, const Visit& visit, bool in_order = true) {
    if (depth > kMaxScannedNesting || !Take('{')) return false;
    if (Take('}')) return true;
    // Names with escapes are read into these in turn, so that the one before stays whole.
    std::string read[2];
    int next_read = 0;
    std::string_view before;
    for (bool first = true;; first = false) {
      std::string_view name;
      bool escaped = false;
      if (!String(name, escaped)) return false;
      if (escaped) {
        read[next_read].clear();
        AppendRead(name, true, read[next_read]);
        name = read[next_read];
        next_read ^= 1;
      }
      if ((in_order && !first && !NameBefore(before, name)) || !Take(':') || !visit(name)) {
        return false;
      }
      if (Take('}')) return true;
      if (!Take(',')) return false;
      before = name;
    }
  }

 private:
  static int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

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
    return Members(depth, [&](std::string_view) { return Value(depth); });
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
  // The items are appended as they are read, and taken off again when the reply turns out
  // to be in another form.
  const std::size_t before = items.size();
  const auto refuse = [&] {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(before), items.end());
    return false;
  };
  if (!scanner.Take(R"({"_COLLECTION":)") || !scanner.String(scanned_collection) ||
      !scanner.Take(R"(,"_DATA":[)")) {
    return false;
  }
  if (!scanner.Take(']')) {
    for (;;) {
      if (!scanner.Take(R"({"_DATA":)")) return refuse();
      const char* value = scanner.position();
      // Inside the reply, an item's value is nested in two objects and an array.
      if (!scanner.Value(3)) return refuse();
      ScannedItem& item = items.emplace_back();
      item.value.assign(value, scanner.position());
      if (!scanner.Take(R"(,"_KEY":)") || !scanner.String(item.key) || !scanner.Take('}')) {
        return refuse();
      }
      if (scanner.Take(']')) break;
      if (!scanner.Take(',')) return refuse();
    }
  }
  if (!scanner.Take(R"(,"_ERROR":"SUCCESS"})") || !scanner.AtEnd()) return refuse();
  collection = std::move(scanned_collection);
  return true;
}

bool ScanStringMembers(std::string_view object, const char* const names[], std::size_t count,
                       std::string texts[]) {
  if (count > kMaxScannedNames) return false;
  std::string_view wanted[kMaxScannedNames];
  std::string_view found[kMaxScannedNames];
  bool escaped[kMaxScannedNames] = {};
  for (std::size_t i = 0; i < count; ++i) wanted[i] = names[i];
  Scanner scanner(object);
  const bool scanned = scanner.Members(1, [&](std::string_view name) {
    for (std::size_t i = 0; i < count; ++i) {
      if (SameName(name, wanted[i])) return scanner.String(found[i], escaped[i]);
    }
    return scanner.Value(1);
  });
  if (!scanned || !scanner.AtEnd()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    texts[i].clear();
    Scanner::AppendRead(found[i], escaped[i], texts[i]);
  }
  return true;
}

bool ScanMemberTexts(std::string_view object, const std::string_view names[], std::size_t count,
                     std::string_view texts[]) {
  if (count > kMaxScannedNames) return false;
  std::string_view found[kMaxScannedNames];
  Scanner scanner(object);
  const bool scanned = scanner.Members(1, [&](std::string_view name) {
    const char* value = scanner.position();
    if (!scanner.Value(1)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (SameName(name, names[i])) {
        found[i] = std::string_view(value, static_cast<std::size_t>(scanner.position() - value));
      }
    }
    return true;
  });
  if (!scanned || !scanner.AtEnd()) return false;
  for (std::size_t i = 0; i < count; ++i) texts[i] = found[i];
  return true;
}

namespace {

// Appends "name":text, text written as a compact string.
void AppendStringMember(std::string_view name, std::string_view text, std::string& out) {
  AppendCompactString(name.data(), name.data() + name.size(), out);
  out += ':';
  AppendCompactString(text.data(), text.data() + text.size(), out);
}

}  // namespace

bool WriteWithStringMembers(std::string_view object, const std::string_view names[],
                            const std::string_view texts[], std::size_t count, std::string& out) {
  // Each member of object: its name as read, and its text as written ("name":value).
  struct Member {
    std::string_view name;
    std::string_view text;
  };
  std::vector<Member> members;
  std::deque<std::string> read_names;  // the names with escapes, as read; they stay in place
  Scanner scanner(object);
  const char* member_end = object.data();  // where the member before ends: its ',' or the '{'
  const bool scanned = scanner.Members(
      1,
      [&](std::string_view name) {
        const char* start = member_end + 1;
        // The name as written lies between its quotes, before the ':' just taken. One with
        // escapes was read into the scanner's own room, which the next names reuse.
        const char* written_end = scanner.position() - 2;
        if (std::find(start + 1, written_end, '\\') != written_end) {
          read_names.emplace_back(name);
          name = read_names.back();
        }
        if (!scanner.Value(1)) return false;
        member_end = scanner.position();
        members.push_back({name, std::string_view(start, member_end - start)});
        return true;
      },
      false);
  if (!scanned || !scanner.AtEnd()) return false;
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return NameBefore(a.name, b.name); });
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (SameName(members[i - 1].name, members[i].name)) return false;  // the reader keeps one
  }
  std::string written;
  written.reserve(object.size() + 64);
  written += '{';
  std::size_t next = 0;  // the first of names not written yet
  for (const Member& member : members) {
    for (; next < count && NameBefore(names[next], member.name); ++next) {
      AppendStringMember(names[next], texts[next], written);
      written += ',';
    }
    if (next < count && SameName(names[next], member.name)) {
      AppendStringMember(names[next], texts[next], written);
      ++next;
    } else {
      written.append(member.text);
    }
    written += ',';
  }
  for (; next < count; ++next) {
    AppendStringMember(names[next], texts[next], written);
    written += ',';
  }
  if (written.size() > 1) written.pop_back();  // the last comma
  written += '}';
  out = std::move(written);
  return true;
}

bool ReadWrittenString(std::string_view written, std::string& text) {
  Scanner scanner(written);
  std::string_view raw;
  bool escaped = false;
  if (!scanner.String(raw, escaped) || !scanner.AtEnd()) return false;
  text.clear();
  Scanner::AppendRead(raw, escaped, text);
  return true;
}

}  // namespace sdswire
