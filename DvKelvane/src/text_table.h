// An aligned table of texts for people: a header row, a rule, then the rows.
#ifndef DVKELVANE_TEXT_TABLE_H
#define DVKELVANE_TEXT_TABLE_H

#include <ostream>
#include <string>
#include <vector>

namespace dvkelvane {

class TextTable {
 public:
  explicit TextTable(std::vector<std::string> headers);

  // A row shorter than the header is padded with empty cells; a longer one is cut.
  void AddRow(std::vector<std::string> cells);

  // Columns are as wide as their widest cell, counted in characters (UTF-8 code points),
  // separated by two blanks; no line carries trailing blanks.
  void Print(std::ostream& out) const;

 private:
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
};

// The number of UTF-8 code points in text.
std::size_t DisplayWidth(const std::string& text);

// text cut to at most max_width characters, the cut marked with "...".
std::string Abbreviate(const std::string& text, std::size_t max_width);

}  // namespace dvkelvane

#endif  // DVKELVANE_TEXT_TABLE_H
