#include "sdswire/compact_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace sdswire {
namespace {

constexpr int kSignificantDigits = 16;

// "%#.16g" without the C library: no locale decimal comma, the same digits on every
// platform's runtime.
void AppendAlternateG16(double d, std::string& out) {
  char buf[64];
  // The exponent that the "e" style with precision 15 gives decides the style, as %g does.
  std::to_chars_result sci =
      std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific,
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

void AppendCompactString(const char* begin, const char* end, std::string& out) {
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
        out.push_back('"');
        return;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
  }
  out.append(run, end);
  out.push_back('"');
}

void AppendCompactJson(const Json::Value& value, std::string& out) {
  switch (value.type()) {
    case Json::nullValue:
      out += "null";
      return;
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
      AppendCompactString(begin, end, out);
      return;
    }
    case Json::arrayValue: {
      out.push_back('[');
      const Json::ArrayIndex size = value.size();
      for (Json::ArrayIndex i = 0; i < size; ++i) {
        if (i != 0) out.push_back(',');
        AppendCompactJson(value[i], out);
      }
      out.push_back(']');
      return;
    }
    case Json::objectValue: {
      // JsonCpp keeps members in a map ordered by memcmp then length: ascending byte order.
      out.push_back('{');
      bool first = true;
      for (Json::Value::const_iterator it = value.begin(); it != value.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        AppendCompactString(begin, end, out);
        out.push_back(':');
        AppendCompactJson(*it, out);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string ToCompactJson(const Json::Value& value) {
  std::string out;
  AppendCompactJson(value, out);
  return out;
}

}  // namespace sdswire
