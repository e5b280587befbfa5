#!/usr/bin/env bash
# Instructions the engine executes (every call of tovrin, inclusive, with the
# thread its levellings' linear programmes run on) per
# calculation of the example basalt, counted by callgrind on the benchmarks:
#   liquid1100     its equilibrium at 1100 C from its liquid (single calculation)
#   allliquid1300  all liquid at 1300 C
#   fractionation  per step of the 100-step fractional crystallisation path
#   line           per point of the 50-point equilibrium line, 1245 to 1000 C
#
# usage: tools/count-instructions.sh [-b build-dir] [-o out-dir] [-a] [case ...]
#   -b  a build configured with -DORV_BENCH=ON (default: build-bench)
#   -o  where the callgrind files go (default: a new temporary directory)
#   -a  also print the profile of each case (callgrind_annotate, inclusive)
# With no case, all four. One iteration of each benchmark is run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
out=
annotate=0
while getopts "b:o:a" opt; do
  case $opt in
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    a) annotate=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(liquid1100 allliquid1300 fractionation line)
[ -n "$out" ] || out=$(mktemp -d)
mkdir -p "$out"

for c in "${cases[@]}"; do
  case $c in
    liquid1100) program=engine_bench filter='^BM_ExampleFromLiquid1100' per=1 ;;
    allliquid1300) program=engine_bench filter='^BM_ExampleAllLiquid1300' per=1 ;;
    fractionation) program=path_bench filter='^BM_FractionalCrystallisationPath' per=100 ;;
    line) program=path_bench filter='^BM_EquilibriumLine' per=50 ;;
    *) echo "unknown case: $c" >&2; exit 2 ;;
  esac
  exe=$build/bench/$program
  [ -x "$exe" ] || { echo "no $exe: build the target $program in $build" >&2; exit 1; }
  file=$out/$c.callgrind
  # The levelling's linear programme runs on a thread of its own, called
  # from within tovrin(): its instructions are the engine's too.
  ORV_BENCH_ITERATIONS=1 valgrind --tool=callgrind --toggle-collect='orv::tovrin()' --toggle-collect='*solveGuarded*' \
    --callgrind-out-file="$file" "$exe" --benchmark_filter="$filter" >"$out/$c.log" 2>&1 ||
    { echo "$c: the benchmark failed (see $out/$c.log)" >&2; exit 1; }
  grep -q "$(echo "${filter#^}")" "$out/$c.log" || { echo "$c: the benchmark did not run" >&2; exit 1; }
  if grep -q "ERROR OCCURRED" "$out/$c.log"; then
    echo "$c: the benchmark reported an error (see $out/$c.log)" >&2
    exit 1
  fi
  total=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
  awk -v c="$c" -v t="$total" -v n="$per" \
    'BEGIN { printf "%-14s %8.1f M instructions per calculation (%d calculation%s, %s in all)\n", c, t / n / 1e6, n, (n > 1 ? "s" : ""), t }'
  if [ $annotate -eq 1 ]; then
    # The costliest functions, inclusive, below the benchmark's own frames.
    callgrind_annotate --inclusive=yes --auto=no "$file" 2>/dev/null |
      awk '/file:function/ { on = 1; next } on && / \[/' | grep -v -e 'libbenchmark' -e 'below main' -e 'libc-start' \
      -e 'libc_start' -e '???:main' | sed -n '1,40p'
  fi
done
echo "callgrind files in $out"
