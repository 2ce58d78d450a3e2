#!/usr/bin/env bash
# Follows the README's recipe for C and C++ programs word for word, as a user would, in a
# new folder outside the clone, against the package installed in the clone's .venv: the
# README's code blocks marked <!-- c-recipe: NAME --> (each marker on the line before its
# fenced block) run with this clone in place of /path/to/tolva-sdk and with
# examples/native/snc_in_c.c as my_program.c:
#   compile          shell lines that find the library, compile my_program and run it;
#   CMakeLists.txt   the CMake project, written to the folder's CMakeLists.txt;
#   cmake            shell lines run after "compile", in the same shell: configure, build, run.
# The folder is removed when all of it passed, and kept, with the output shown, when not.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

# The fenced block after the marker line of NAME, without its fences.
readme_block() {
  local block
  block=$(awk -v marker="<!-- c-recipe: $1 -->" '
    $0 == marker { state = 1; next }
    state == 1 && /^```/ { state = 2; next }
    state == 2 && /^```/ { exit }
    state == 2 { print }' README.md)
  if [ -z "$block" ]; then
    echo "README.md has no code block after the line <!-- c-recipe: $1 -->" >&2
    return 1
  fi
  printf '%s\n' "$block"
}

COMPILE=$(readme_block compile)
CMAKELISTS=$(readme_block CMakeLists.txt)
CMAKE_LINES=$(readme_block cmake)
PLACEHOLDER=/path/to/tolva-sdk
if [[ "$COMPILE" != *"$PLACEHOLDER"* ]]; then
  echo "The README's c-recipe compile block no longer names $PLACEHOLDER, which this script replaces" >&2
  exit 1
fi

FOLDER=$(mktemp -d)
cp examples/native/snc_in_c.c "$FOLDER/my_program.c"
printf '%s\n' "$CMAKELISTS" >"$FOLDER/CMakeLists.txt"
echo "== C recipe: the README's compile lines, then its CMake project, in $FOLDER"
# ${ROOT@Q} quotes the path for the shell that runs the blocks, whatever it holds. The
# output is shown when something fails; otherwise the two programs' last lines.
if ! (cd "$FOLDER" && bash -euo pipefail -c "${COMPILE//"$PLACEHOLDER"/${ROOT@Q}}
$CMAKE_LINES") >"$FOLDER/recipe.log" 2>&1; then
  cat "$FOLDER/recipe.log"
  echo "The README's C recipe failed (output above); its folder is kept: $FOLDER" >&2
  exit 1
fi
if [ "$(grep -c '^C program: .* as expected$' "$FOLDER/recipe.log")" != 2 ]; then
  cat "$FOLDER/recipe.log"
  echo "The README's C recipe ran, but not both programs to their end (output above); folder: $FOLDER" >&2
  exit 1
fi
grep '^C program:' "$FOLDER/recipe.log"
rm -rf "$FOLDER"
