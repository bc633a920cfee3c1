#!/usr/bin/env bash
# scripts/fuzz_seeds.sh DIR: writes the seed corpora of the fuzz targets into DIR/compile,
# DIR/run and DIR/regex, built from the fixtures, the examples and the regular
# expressions of the regex tests. An input of compile and run is a program, a NUL byte
# and a goal (run: then a NUL byte and the answers to input); one of regex is a pattern,
# a NUL byte and a text. The reproducers kept in fuzz/regress/ are added as they are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$1"
rm -rf "$out"
mkdir -p "$out/compile" "$out/run" "$out/regex"

# seed NAME PROGRAM-FILE GOAL-TEXT ANSWERS
seed() {
  { cat "$2"; printf '\0%s' "$3"; } >"$out/compile/$1"
  { cat "$2"; printf '\0%s\0%s' "$3" "$4"; } >"$out/run/$1"
}

for dir in "$root"/tests/fixtures/*/; do
  name="$(basename "$dir")"
  [ -f "$dir/prog.vkp" ] || continue
  goal=""
  # A -g argument gives the goal text on the line after it; else the goal file.
  if [ -f "$dir/args" ] && grep -qx -- '-g' "$dir/args"; then
    goal="$(sed -n '/^-g$/{n;p;q}' "$dir/args")"
  elif [ -f "$dir/goal.vkg" ]; then
    goal="$(cat "$dir/goal.vkg")"
  fi
  answers=""
  [ -f "$dir/stdin" ] && answers="$(cat "$dir/stdin")"
  seed "fx_$name" "$dir/prog.vkp" "$goal" "$answers"
done
for prog in "$root"/examples/*.vkp; do
  name="$(basename "$prog" .vkp)"
  goal=""
  [ -f "${prog%.vkp}.vkg" ] && goal="$(cat "${prog%.vkp}.vkg")"
  answers=""
  [ -f "${prog%.vkp}.in" ] && answers="$(cat "${prog%.vkp}.in")"
  seed "ex_$name" "$prog" "$goal" "$answers"
done

# Patterns and texts of the regex tests' tables ({"pattern", "text", ...}), unescaped.
n=0
sed -n 's/^ *{"\(\([^"\\]\|\\.\)*\)", "\(\([^"\\]\|\\.\)*\)",.*/\1\t\3/p' \
  "$root/tests/regex_test.cpp" | while IFS=$'\t' read -r pattern text; do
  n=$((n + 1))
  printf '%b\0%b' "${pattern//\\\"/\"}" "${text//\\\"/\"}" >"$out/regex/test_$n"
done
# The quoted patterns of token calls in the fixtures and examples, on a mixed text (grep
# finding none is no fault; an unreadable file is).
{ grep -ho "token('[^']*'" "$root"/tests/fixtures/*/*.vk? "$root"/examples/*.vk? || [ $? -eq 1 ]; } |
  sort -u | sed "s/^token('//; s/'\$//" | while IFS= read -r pattern; do
  printf '%s\0  abc12 x_y 42 -7 [a] ' "$pattern" >"$out/regex/prog_$(printf '%s' "$pattern" | cksum | cut -d' ' -f1)"
done

# An empty or missing folder adds nothing; a copy that fails ends the script.
shopt -s nullglob
for target in compile run regex; do
  kept=("$root/fuzz/regress/$target"/*)
  [ "${#kept[@]}" -eq 0 ] || cp -- "${kept[@]}" "$out/$target/"
done
