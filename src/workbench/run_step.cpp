/*
 * Gathers a found solution's texts and pending output into one record, then flattens such a record
 * for the result file.
 */
#include "workbench/run_step.h"

#include "machine/output.h"
#include "machine/run.h"
#include "workbench/csv.h"

namespace vesk {

SolutionRecord TakeSolution(uint32_t n, const SolutionTimes& times, bool withMap,
                            const std::string& earlierOutput) {
  SolutionRecord record;
  record.text = SolutionText(n, ChoicesLeft(), times);
  if (withMap) record.text += MapText();
  record.csv = CsvSolution();
  // Held by reference so that the clear below empties the machine's own text; otherwise the next
  // record would repeat this output.
  std::string& written = Output().written;
  record.output = earlierOutput + written;
  written.clear();
  return record;
}

std::string ResultFileText(const SolutionRecord& solution) {
  if (solution.output.empty()) return solution.text;
  return solution.text + "\r\n" + solution.output + "\r\n";
}

}  // namespace vesk
