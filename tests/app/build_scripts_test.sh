#!/usr/bin/env bash
# What the README's two commands build: tools/run-example.sh only the program
# it runs, tools/test.sh everything before its tests; and its library lines
# build the library before they install it. The scripts run from a
# copy of tools/ and examples/ in a scratch directory, with cmake, ctest and
# dpkg replaced by stand-ins that record their arguments, and a stand-in
# program that reads the dialogue and prints a console: the liquidus and two
# equilibria, each after the engine's verdict, among lines (prompts, progress,
# other "<> " lines) that the excerpt leaves out.
# Usage: build_scripts_test.sh <source dir>
set -euo pipefail
# The scripts' default build directory, whatever the pass that runs this test
# (the sanitizer pass of .ci/run sets its own).
unset ORV_BUILD_DIR
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/repo" "$scratch/bin" "$scratch/repo/build/app"
cp -r "$source_dir/tools" "$source_dir/examples" "$scratch/repo/"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$scratch" > "$scratch/bin/$tool"
done
# Every package counts as installed.
printf '#!/bin/sh\nexit 0\n' > "$scratch/bin/dpkg"
cat > "$scratch/repo/build/app/orventalis" << 'PROGRAM'
#!/bin/sh
cat > /dev/null
cat << 'CONSOLE'
Orventalis main menu (enter 'x' when done):
Your choice: ZARVO filename: Input file read. Waiting for command or user input.
<> A line of the engine's that closes no equilibrium.
Choose: <> Found the liquidus at T = 1267.00 (C).
...Checking saturation state of potential solids.
<> Stable liquid solid assemblage achieved.
Initial Orventalis calculation at: P 1000.000000 (bars), T 1267.000000 (C)
Activity of H2O = 0  Melt fraction = 1

Orventalis main menu (enter 'x' when done):
Your choice: ...Checking saturation state of potential solids.
<> Lowest liquid solid assemblage with 1 liquid achieved: the liquid below.
<> A liquid of another basin lies 4879 J/mol below the tangent plane, wt%: CaO 53.65 P2O5 45.25
Initial Orventalis calculation at: P 1000.000000 (bars), T 1050.000000 (C)
Activity of H2O = 0  Melt fraction = 0.5

Orventalis main menu (enter 'x' when done):
Your choice: <> A line of the engine's that closes no equilibrium.
...Checking saturation state of potential solids.
CONSOLE
PROGRAM
chmod +x "$scratch/bin/"* "$scratch/repo/build/app/orventalis"

failures=0
check() {  # <what> <command>...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    echo "calls:"
    cat "$scratch/calls" 2>/dev/null || true
    failures=$((failures + 1))
  fi
}
builds() { grep -E '^cmake --build' "$scratch/calls" || true; }

: > "$scratch/calls"
example=$(cd "$scratch/repo" && PATH="$scratch/bin:$PATH" bash tools/run-example.sh)
check "run-example.sh configures once" test "$(grep -c '^cmake -S ' "$scratch/calls")" -eq 1
check "run-example.sh builds once, the program only" \
  test "$(builds)" = "$(builds | grep -E -- '--target orventalis( |$)')" -a "$(builds | wc -l)" -eq 1
check "run-example.sh runs no test" test "$(grep -c '^ctest' "$scratch/calls")" -eq 0
check "run-example.sh prints the program's equilibria, each after its verdict, without the prompts answered" \
  test "$example" = "<> Found the liquidus at T = 1267.00 (C).
<> Stable liquid solid assemblage achieved.
Initial Orventalis calculation at: P 1000.000000 (bars), T 1267.000000 (C)
Activity of H2O = 0  Melt fraction = 1

<> Lowest liquid solid assemblage with 1 liquid achieved: the liquid below.
<> A liquid of another basin lies 4879 J/mol below the tangent plane, wt%: CaO 53.65 P2O5 45.25
Initial Orventalis calculation at: P 1000.000000 (bars), T 1050.000000 (C)
Activity of H2O = 0  Melt fraction = 0.5"

# The README's library lines, in its order after run-example.sh: the library
# is built before it is installed.
: > "$scratch/calls"
sed -n '/^## As a library/,/^## /p' "$source_dir/README.md" | grep -E '^    cmake ' | sed 's/^    //' \
  > "$scratch/library-lines"
(cd "$scratch/repo" && PATH="$scratch/bin:$PATH" bash "$scratch/library-lines")
check "the README builds the library before installing it" \
  test "$(grep -E -m1 -n -- '^cmake --build .*--target orv_api( |$)' "$scratch/calls" | cut -d: -f1)" \
  -lt "$(grep -E -m1 -n '^cmake --install ' "$scratch/calls" | cut -d: -f1)"

: > "$scratch/calls"
(cd "$scratch/repo" && PATH="$scratch/bin:$PATH" bash tools/test.sh -DORV_WERROR=ON > /dev/null)
check "test.sh passes its options to the configuration" grep -q '^cmake -S .*-DORV_WERROR=ON' "$scratch/calls"
check "test.sh builds every target" test "$(builds | wc -l)" -eq 1 -a "$(builds | grep -c -- '--target')" -eq 0
check "test.sh then runs the tests" grep -q '^ctest --test-dir build ' "$scratch/calls"
exit "$failures"
