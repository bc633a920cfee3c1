// The text of a solution, as the Result view shows it and the result file keeps it: the
// heading, one line per goal variable with its value, the time line, and the map of the
// goal's alternatives. Built from the compiled goal and its variable area, so the window
// and vesk-run print the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// The times of a solution, in tenths of a second.
struct SolutionTimes {
  bool show = false;           // the Display Time option
  uint32_t stepTenths = 0;     // the step that found the solution
  uint32_t totalTenths = 0;    // the run so far
  bool processorClock = true;  // false: whole seconds of the calendar clock (times 10)
};

// The solution text of solution number n (from 1) of the compiled goal (Program().goal),
// its values read from the goal's variable area. choicesLeft false marks the heading
// "(Only this) " for the first solution and "(Last) " for a later one. Lines end with
// CR LF. Without a goal only the heading is built; without a variable area (the goal
// not linked) the variable lines are left out. A list whose tails lead back into
// themselves ends after as many steps as the data area could hold tails.
std::string SolutionText(uint32_t n, bool choicesLeft, const SolutionTimes& times);

// How a value's text is laid out: as the solution text shows it (a long list goes on
// over further lines, indented under its first element), or on one line (a CSV cell).
enum class ValueLayout : uint8_t { Lines, OneLine };

// A goal variable and its value in the current solution.
struct GoalValue {
  std::string name;
  std::string text;   // the value as the solution text prints it ("-- no value --" unbound)
  bool bound = true;  // false: the variable has no value
};

// The goal variables of the compiled goal in table order, each with its value read from
// the goal's variable area and laid out as asked. Empty without a goal or without a
// variable area. The solution text's variable lines are "  " name ": " text CR LF.
std::vector<GoalValue> GoalValues(ValueLayout layout);

// The names of the compiled goal's variables in table order (empty without a goal).
std::vector<std::string> GoalVariableNames();

// The map of alternatives of the goal: which alternative of each "+" carried the latest
// success, drawn from the goal nodes' stamps. "" when the goal uses no "+", when its top
// node is not compound, or when its tree is deeper than the map can draw. Reads the goal
// only; the machine's memory is left as it is.
std::string MapText();

}  // namespace vesk
