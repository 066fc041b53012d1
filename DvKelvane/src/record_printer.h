// One description of the columns of a listing serves both of its forms: an aligned table
// and a count line for people, a JSON array of objects with --json.
#ifndef DVKELVANE_RECORD_PRINTER_H
#define DVKELVANE_RECORD_PRINTER_H

#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "exit_codes.h"
#include "session.h"
#include "text_table.h"

namespace dvkelvane {

template <typename Record>
struct Column {
  std::string header;  // the table's column header; empty for a member of --json alone
  std::string member;  // the member name in --json; empty for a column of the table alone
  std::function<std::string(const Record&)> text;  // the table's cell, and by default the member
  std::function<Json::Value(const Record&)> json = nullptr;  // the member, when not the text
};

// "1 asset", "3 assets".
inline std::string Counted(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Prints records in the session's form; count_line ends the table. Returns 0.
template <typename Record>
int PrintRecords(Session& session, const std::vector<Column<Record>>& columns,
                 const std::vector<Record>& records, const std::string& count_line) {
  if (session.json()) {
    Json::Value list(Json::arrayValue);
    for (const Record& record : records) {
      Json::Value entry(Json::objectValue);
      for (const Column<Record>& column : columns) {
        if (column.member.empty()) continue;
        entry[column.member] = column.json ? column.json(record) : Json::Value(column.text(record));
      }
      list.append(entry);
    }
    return session.PrintJson(list);
  }
  std::vector<std::string> headers;
  for (const Column<Record>& column : columns) {
    if (!column.header.empty()) headers.push_back(column.header);
  }
  TextTable table(headers);
  for (const Record& record : records) {
    std::vector<std::string> cells;
    for (const Column<Record>& column : columns) {
      if (!column.header.empty()) cells.push_back(column.text(record));
    }
    table.AddRow(std::move(cells));
  }
  table.Print(session.out());
  session.out() << count_line << '\n';
  return kExitSuccess;
}

}  // namespace dvkelvane

#endif  // DVKELVANE_RECORD_PRINTER_H
