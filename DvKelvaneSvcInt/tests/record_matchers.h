// Equality and printing of the interface records, for test expectations.
#ifndef DVKELVANESVCINT_TESTS_RECORD_MATCHERS_H
#define DVKELVANESVCINT_TESTS_RECORD_MATCHERS_H

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {

// Gives the interface records equality and readable printing, so that test expectations can
// compare them singly or in vectors. GoogleTest finds both functions through the namespace of the
// record, so they must stay in DRVL_SDS.
inline bool operator==(const StoreItem& a, const StoreItem& b) {
  return a.collection == b.collection && a.key == b.key && a.value == b.value;
}
inline void PrintTo(const StoreItem& i, std::ostream* os) {
  *os << "{" << i.collection << ", " << i.key << ", " << i.value << "}";
}
// A field added to the record must be added here and in PrintTo, or differences in it go
// unnoticed.
inline bool operator==(const ProductInfo& a, const ProductInfo& b) {
  return a.upiPart1 == b.upiPart1 && a.upiPart2 == b.upiPart2 && a.upiPart3 == b.upiPart3 &&
         a.upiPart4 == b.upiPart4;
}
inline void PrintTo(const ProductInfo& p, std::ostream* os) {
  *os << "{" << p.upiPart1 << ", " << p.upiPart2 << ", " << p.upiPart3 << ", " << p.upiPart4 << "}";
}
// documentJson is compared as text, so equal JSON with other spacing or member order counts as
// different.
inline bool operator==(const AssetInfo& a, const AssetInfo& b) {
  return a.id == b.id && a.type == b.type && a.state == b.state && a.documentJson == b.documentJson;
}
inline void PrintTo(const AssetInfo& a, std::ostream* os) {
  *os << "{" << a.id << ", " << a.type << ", " << a.state << ", " << a.documentJson << "}";
}

// Equality and printing both go through this one list. The tuple holds references into d and must
// not outlive it.
inline auto Fields(const UpdateDetail& d) {
  return std::tie(d.id, d.name, d.displayName, d.severity, d.type, d.releaseDate, d.shortDesc,
                  d.relNotesUrl, d.fileName, d.fileType, d.fileUrl, d.fileSize);
}
inline bool operator==(const UpdateDetail& a, const UpdateDetail& b) {
  return Fields(a) == Fields(b);
}
inline void PrintTo(const UpdateDetail& d, std::ostream* os) {
  *os << ::testing::PrintToString(Fields(d));
}

}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_TESTS_RECORD_MATCHERS_H
