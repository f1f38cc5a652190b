# Sourced by the bench scripts: commands measured side by side with hyperfine, and medians of the rounds.

# side_by_side ROUNDS PREPARE OUT NAME COMMAND [NAME COMMAND...]
#   One warm-up of each command, then ROUNDS rounds in which hyperfine measures every command once, the
#   order reversed every other round, so that the other work of a shared machine weighs on all alike.
#   PREPARE runs before every measurement, untimed. Appends "round name wall_s cpu_s" lines to OUT (cpu:
#   user + system, children included).
side_by_side() {
  local rounds=$1 prepare=$2 out=$3 csv round
  shift 3
  local forward=() backward=() order=()
  while [ $# -gt 0 ]; do
    forward+=(-n "$1" "$2")
    backward=(-n "$1" "$2" "${backward[@]}")
    shift 2
  done
  csv=$(mktemp)
  hyperfine --style none --runs 1 --prepare "$prepare" "${forward[@]}" >/dev/null
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then order=("${forward[@]}"); else order=("${backward[@]}"); fi
    hyperfine --style none --runs 1 --prepare "$prepare" --export-csv "$csv" "${order[@]}" >/dev/null
    awk -F, -v round="$round" 'NR > 1 { print round, $1, $2, $5 + $6 }' "$csv" >>"$out"
  done
  rm -f "$csv"
}

# The median of the numbers on standard input, one a line.
median_of() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# round_median OUT NAME COLUMN: the median over the rounds of a command's wall (column 3) or cpu (4) time.
round_median() {
  awk -v name="$2" -v column="$3" '$2 == name { print $column }' "$1" | median_of
}

# round_ratios OUT A B: each round's ratio of A's wall time to B's, one a line.
round_ratios() {
  awk -v a="$2" -v b="$3" '$2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 }
    END { for (r in x) if (r in y) print x[r] / y[r] }' "$1"
}

# round_ratio OUT A B: their median.
round_ratio() {
  round_ratios "$@" | median_of
}

# write_one_by_one SCRIPT MTN: the peer of a run, a script that calls mtn on each of its arguments in
# turn with the arguments the run uses at the window's first-start defaults (stopping at a failure).
write_one_by_one() {
  cat >"$1" <<SCRIPT
set -e
for video in "\$@"; do "$2" "\$video" -c 5 -r 5 -P -o _thumbs.jpg; done
SCRIPT
}
