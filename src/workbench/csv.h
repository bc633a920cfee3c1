// Solutions as CSV, for vesk-run --csv and the Result view's Export: a header record with
// the goal's variable names, then one record per solution with each variable's value as
// the solution text prints it, on one line. Fields are quoted as RFC 4180 says; records
// end with a line feed, as every file the system writes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One field: as it stands, or, when it holds a comma, a double quote, CR or LF, between
// double quotes with each double quote doubled.
std::string CsvField(std::string_view text);

// The fields joined by commas, and a line feed.
std::string CsvRecord(const std::vector<std::string>& fields);

// The header record of the compiled goal: its variables' names in table order.
std::string CsvHeader();

// The record of the current solution: each goal variable's value on one line (a list as
// one field, without the solution text's line breaks); a variable without a value gives
// an empty field.
std::string CsvSolution();

}  // namespace vesk
