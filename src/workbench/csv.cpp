// Solutions as CSV records.
#include "workbench/csv.h"

#include "workbench/solution_text.h"

namespace vesk {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string record;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The comma goes before each field but the first, so an empty list gives a bare line feed.
    if (i) record += ',';
    record += CsvField(fields[i]);
  }
  record += '\n';
  return record;
}

std::string CsvHeader() { return CsvRecord(GoalVariableNames()); }

std::string CsvSolution() {
  std::vector<std::string> fields;
  // A variable without a value still pushes an empty string, which keeps the later fields under
  // their names in the header record.
  for (GoalValue& value : GoalValues(ValueLayout::OneLine))
    fields.push_back(value.bound ? std::move(value.text) : std::string());
  return CsvRecord(fields);
}

}  // namespace vesk
