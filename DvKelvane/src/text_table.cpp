/*
 * Collects rows and prints them in aligned columns. Widths are worked out only in Print, over the
 * header and all rows, so rows can be added until then.
 */
#include "text_table.h"

#include <algorithm>
#include <utility>

namespace dvkelvane {

std::size_t DisplayWidth(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // counts once.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Abbreviate(const std::string& text, std::size_t max_width) {
  // Below 4 there is no room for a character and the dots, so the text stays uncut.
  if (DisplayWidth(text) <= max_width || max_width < 4) return text;
  const std::size_t keep = max_width - 3;
  std::size_t seen = 0;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      // Stops at the first byte of the next character, never inside one: width 8 keeps five
      // characters and adds "...".
      if (seen == keep) break;
      ++seen;
    }
  }
  return text.substr(0, end) + "...";
}

TextTable::TextTable(std::vector<std::string> headers) : headers_(std::move(headers)) {}

void TextTable::AddRow(std::vector<std::string> cells) {
  // Print indexes widths by cell, so no row may be longer than the header.
  cells.resize(headers_.size());
  rows_.push_back(std::move(cells));
}

void TextTable::Print(std::ostream& out) const {
  std::vector<std::size_t> widths;
  for (const auto& header : headers_) widths.push_back(DisplayWidth(header));
  for (const auto& row : rows_) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  auto print_line = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) line += "  ";
      line += cells[c];
      if (c + 1 < cells.size()) line.append(widths[c] - DisplayWidth(cells[c]), ' ');
    }
    // For a blank line find_last_not_of returns npos, and npos + 1 is 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  print_line(headers_);
  std::vector<std::string> rule;
  for (std::size_t width : widths) rule.emplace_back(width, '-');
  print_line(rule);
  for (const auto& row : rows_) print_line(row);
}

}  // namespace dvkelvane
