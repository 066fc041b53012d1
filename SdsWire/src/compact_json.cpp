#include "sdswire/compact_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>
#include <type_traits>
#include <vector>

namespace sdswire {
namespace {

constexpr int kSignificantDigits = 16;

// The largest real whose sixteen digits read back: the few doubles above it (up to the
// largest, 1.7976931348623157e+308) round to 1.797693134862316e+308, which is past the
// largest double, and JsonCpp's reader refuses a number it cannot hold. They are written
// as this one, which differs from them in the sixteenth digit only, as any rounding may.
constexpr double kLargestReadableReal = 1.797693134862315e308;

// "%#.16g" without the C library: no locale decimal comma, the same digits on every
// platform's runtime.
void AppendAlternateG16(double d, std::string& out) {
  char buf[64];
  // The exponent that the "e" style with precision 15 gives decides the style, as %g does.
  std::to_chars_result sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific,
                                           kSignificantDigits - 1);
  const char* e = buf;
  while (e < sci.ptr && *e != 'e') ++e;
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), sci.ptr, exponent);
  if (exponent < -4 || exponent >= kSignificantDigits) {
    out.append(buf, sci.ptr);
    return;
  }
  std::to_chars_result fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed,
                                             kSignificantDigits - 1 - exponent);
  out.append(buf, fixed.ptr);
  if (kSignificantDigits - 1 - exponent == 0) out.push_back('.');  // '#': always a point
}

void AppendInteger(std::int64_t v, std::string& out) {
  char buf[24];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void AppendCompactReal(double d, std::string& out) {
  if (std::isnan(d)) {
    out += "null";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-1e+9999" : "1e+9999";
    return;
  }
  if (std::fabs(d) > kLargestReadableReal) d = std::copysign(kLargestReadableReal, d);
  const std::size_t start = out.size();
  AppendAlternateG16(d, out);
  if (out.find('e', start) != std::string::npos) return;
  if (out.back() == '.') {
    out.push_back('0');  // "1000000000000000." is not JSON
    return;
  }
  // Cut the zeros after the point back to a single one: 2.000 -> 2.0, 1.500 -> 1.5.
  std::size_t last = out.size() - 1;
  while (out[last] == '0' && out[last - 1] != '.') --last;
  out.resize(last + 1);
}

namespace {

template <ZeroByte kZero>
void AppendString(const char* begin, const char* end, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('"');
  const char* run = begin;  // start of bytes not yet copied
  for (const char* p = begin; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case 0:
        if constexpr (kZero == ZeroByte::kEndsString) {
          out.push_back('"');
          return;
        }
        out += "\\u0000";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
  }
  out.append(run, end);
  out.push_back('"');
}

// Writes a value that is neither an array nor an object.
template <ZeroByte kZero>
void AppendScalar(const Json::Value& value, std::string& out) {
  switch (value.type()) {
    case Json::booleanValue:
      out += value.asBool() ? "true" : "false";
      return;
    case Json::intValue: {
      // Held in 32 bits signed or unsigned: a value built in code as a 64-bit integer
      // from 2^31 to 2^32-1 is written as the same number parsed from text is.
      const Json::Int64 v = value.asInt64();
      if (v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::uint32_t>::max()) {
        AppendInteger(v, out);
      } else {
        AppendCompactReal(static_cast<double>(v), out);
      }
      return;
    }
    case Json::uintValue: {
      const Json::UInt64 v = value.asUInt64();
      if (v <= std::numeric_limits<std::uint32_t>::max()) {
        AppendInteger(static_cast<std::int64_t>(v), out);
      } else {
        AppendCompactReal(static_cast<double>(v), out);
      }
      return;
    }
    case Json::realValue:
      AppendCompactReal(value.asDouble(), out);
      return;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      AppendString<kZero>(begin, end, out);
      return;
    }
    default:
      out += "null";
      return;
  }
}

// An array or object being written: its next element and where its elements end.
struct OpenContainer {
  Json::Value::const_iterator next;
  Json::Value::const_iterator end;
  bool is_object;
  Json::ArrayIndex written;  // array elements written so far, the missing ones included
};

// The containers being written, innermost last. The first few live in the object itself,
// uninitialised until used, so that the common shallow document costs no allocation.
class ContainerStack {
 public:
  ContainerStack() : data_(reinterpret_cast<OpenContainer*>(inline_)) {}
  ContainerStack(const ContainerStack&) = delete;
  ContainerStack& operator=(const ContainerStack&) = delete;

  bool empty() const { return size_ == 0; }
  OpenContainer& top() { return data_[size_ - 1]; }
  void push(const OpenContainer& container) {
    if (size_ == capacity_) Grow();
    new (&data_[size_]) OpenContainer(container);
    ++size_;
  }
  void pop() { --size_; }

 private:
  static constexpr std::size_t kInline = 16;

  void Grow() {
    std::vector<OpenContainer> bigger(data_, data_ + size_);
    bigger.resize(capacity_ * 2);
    spill_.swap(bigger);
    data_ = spill_.data();
    capacity_ = spill_.size();
  }

  static_assert(std::is_trivially_destructible<OpenContainer>::value,
                "containers are dropped without their destructor");
  alignas(OpenContainer) unsigned char inline_[kInline * sizeof(OpenContainer)];
  OpenContainer* data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
  std::vector<OpenContainer> spill_;
};

// Writes what comes before the element that container.next names (its member name, or
// the nulls of array indexes that hold no element) and returns that element.
template <ZeroByte kZero>
const Json::Value& StartElement(OpenContainer& container, std::string& out) {
  if (container.is_object) {
    const char* end = nullptr;
    const char* begin = container.next.memberName(&end);
    AppendString<kZero>(begin, end, out);
    out.push_back(':');
  } else {
    // An array built in code by index may lack elements; they read as null.
    for (const Json::ArrayIndex index = container.next.index(); container.written < index;
         ++container.written) {
      out += "null,";
    }
    ++container.written;
  }
  return *container.next;
}

template <ZeroByte kZero>
void AppendTree(const Json::Value& root, std::string& out) {
  ContainerStack open;
  const Json::Value* value = &root;
  for (;;) {
    const Json::ValueType type = value->type();
    if (type == Json::arrayValue || type == Json::objectValue) {
      // JsonCpp keeps both in a map: object members in ascending byte order of their names
      // (memcmp, then length), array elements by index.
      const bool is_object = type == Json::objectValue;
      out.push_back(is_object ? '{' : '[');
      OpenContainer container{value->begin(), value->end(), is_object, 0};
      if (container.next != container.end) {
        open.push(container);
        value = &StartElement<kZero>(open.top(), out);
        continue;
      }
      out.push_back(is_object ? '}' : ']');
    } else {
      AppendScalar<kZero>(*value, out);
    }
    // The value is written: close every container whose last element it was.
    for (;;) {
      if (open.empty()) return;
      OpenContainer& container = open.top();
      if (++container.next != container.end) {
        out.push_back(',');
        value = &StartElement<kZero>(container, out);
        break;
      }
      out.push_back(container.is_object ? '}' : ']');
      open.pop();
    }
  }
}

}  // namespace

void AppendCompactString(const char* begin, const char* end, std::string& out, ZeroByte zero) {
  if (zero == ZeroByte::kEscaped) {
    AppendString<ZeroByte::kEscaped>(begin, end, out);
  } else {
    AppendString<ZeroByte::kEndsString>(begin, end, out);
  }
}

void AppendCompactJson(const Json::Value& value, std::string& out, ZeroByte zero) {
  if (zero == ZeroByte::kEscaped) {
    AppendTree<ZeroByte::kEscaped>(value, out);
  } else {
    AppendTree<ZeroByte::kEndsString>(value, out);
  }
}

std::string ToCompactJson(const Json::Value& value, ZeroByte zero) {
  std::string out;
  AppendCompactJson(value, out, zero);
  return out;
}

}  // namespace sdswire
