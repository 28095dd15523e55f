#!/usr/bin/env bash
# Builds vorpex at two revisions (Release, with zlib, libbz2 and Nettle) and
# compares their speed on the keyrings and the tiny packets, W4, W4b and W5,
# in the three listings (text, --modern, --json):
#   - instructions under callgrind, on the first W4_PACKETS packets of W4 and
#     W4b and on W5 small (the same slices as callgrind.sh);
#   - wall time, hyperfine runs per workload with the six commands (two
#     revisions, three listings) side by side, on the whole files. The two
#     binaries are copied to paths of one length, and the runs are repeated
#     under environments of PADS sizes: the same binary at two paths, or
#     under two environments, can differ by 8% (its stack starts elsewhere).
#     The figure is the median over the environments of each run's median.
#
#   bench/compare-speed.sh BASE [NEW] [DIR]
#
# BASE and NEW are git revisions (NEW defaults to HEAD); DIR is the workload
# directory (default $BENCH_WORK, else bench/work), made by make-workloads.sh.
# Environment: RUNS (hyperfine runs in each environment, default 8), WARMUP
# (default 1), PADS (sizes of the padding variable, default "0 700 1400 2100
# 2800 3500"), W4_PACKETS (default 50000), WORK (where the builds go, default
# a temporary directory), JOBS (build jobs, default 8), SKIP_HYPERFINE=1,
# SKIP_CALLGRIND=1. Prints a table of instructions and medians, and the ratio
# of NEW to BASE.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
cd "$HERE/.."
[ $# -ge 1 ] || { sed -n '2,24p' "$0"; exit 2; }
base=$(git rev-parse --verify "$1^{commit}")
new=$(git rev-parse --verify "${2:-HEAD}^{commit}")
DIR=${3:-${BENCH_WORK:-bench/work}}
[[ -d $DIR ]] || { echo "no workload directory $DIR; run bench/make-workloads.sh" >&2; exit 1; }
DIR=$(cd "$DIR" && pwd)
work=${WORK:-$(mktemp -d)}
jobs=${JOBS:-8}
RUNS=${RUNS:-8}
PADS=${PADS:-0 700 1400 2100 2800 3500}
WARMUP=${WARMUP:-1}
W4_PACKETS=${W4_PACKETS:-50000}

pkgs=()
command -v valgrind >/dev/null || pkgs+=(valgrind)
command -v hyperfine >/dev/null || pkgs+=(hyperfine)
# shellcheck source=bench/packages.sh
source "$HERE/packages.sh"
install_missing "${pkgs[@]}"
for f in w4-keyring.gpg w4b-keyring.gpg w5-tiny-5m.gpg w5-tiny-500k.gpg; do
  [[ -s $DIR/$f ]] || { echo "missing $DIR/$f; run bench/make-workloads.sh" >&2; exit 1; }
done

build() {  # revision
  local src="$work/src-$1" dir="$work/build-$1"
  [ -d "$src" ] || git worktree add --detach -q "$src" "$1"
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVORPEX_BUILD_TESTS=OFF -DVORPEX_COMPRESSION=ON \
    -DVORPEX_DIGESTS=ON -DVORPEX_STATIC=OFF >/dev/null
  cmake --build "$dir" -j"$jobs" --target vorpex >/dev/null
  echo "$dir/vorpex"
}
mkdir -p "$work/bin/base" "$work/bin/new_"
cp "$(build "$base")" "$work/bin/base/vorpex"
cp "$(build "$new")" "$work/bin/new_/vorpex"
base_bin=$work/bin/base/vorpex
new_bin=$work/bin/new_/vorpex
echo "base: $(git log -1 --format='%h %s' "$base")"
echo "new:  $(git log -1 --format='%h %s' "$new")"


listings=("" "--modern" "--json")

# The file of workload W4, W4b or W5: its slice for callgrind, or the whole.
workload() {  # W slice|whole
  case $1-$2 in
    W4-slice) echo "$work/w4-prefix.gpg" ;;
    W4b-slice) echo "$work/w4b-prefix.gpg" ;;
    W5-slice) echo "$DIR/w5-tiny-500k.gpg" ;;
    W4-whole) echo "$DIR/w4-keyring.gpg" ;;
    W4b-whole) echo "$DIR/w4b-keyring.gpg" ;;
    W5-whole) echo "$DIR/w5-tiny-5m.gpg" ;;
  esac
}
label() { echo "${1:-text}"; }

if [[ -z ${SKIP_CALLGRIND:-} ]]; then
  python3 "$HERE/packet-prefix.py" "$DIR/w4-keyring.gpg" "$W4_PACKETS" "$work/w4-prefix.gpg"
  python3 "$HERE/packet-prefix.py" "$DIR/w4b-keyring.gpg" "$W4_PACKETS" "$work/w4b-prefix.gpg"
  ir() {  # BINARY FILE OPTION -> instructions
    local out
    out=$(mktemp "$work/cg.XXXXXX")
    # shellcheck disable=SC2086
    TZ=America/New_York valgrind --tool=callgrind --callgrind-out-file="$out" "$1" $3 "$2" >/dev/null 2>&1 || true
    awk '/^(summary|totals):/ { print $2; exit }' "$out"
    rm -f "$out"
  }
  echo
  echo "instructions (callgrind, TZ=America/New_York; W4 and W4b: first $W4_PACKETS packets; W5: w5-tiny-500k.gpg)"
  printf '%-5s %-9s %15s %15s %8s\n' workload listing base new new/base
  for w in W4 W4b W5; do
    file=$(workload "$w" slice)
    for opt in "${listings[@]}"; do
      b=$(ir "$base_bin" "$file" "$opt") && n=$(ir "$new_bin" "$file" "$opt")
      printf '%-5s %-9s %15s %15s %8s\n' "$w" "$(label "$opt")" "$b" "$n" \
        "$(python3 -c "print(f'{$n / $b:.4f}')")"
    done
  done
fi

if [[ -z ${SKIP_HYPERFINE:-} ]]; then
  echo
  echo "wall time (hyperfine, $RUNS runs after $WARMUP warm-up in each of the environments padded by $PADS octets;"
  echo "the six commands of a workload side by side; TZ=America/New_York; median over the environments)"
  printf '%-5s %-9s %10s %10s %8s\n' workload listing "base (s)" "new (s)" new/base
  for w in W4 W4b W5; do
    file=$(workload "$w" whole)
    cmds=()
    for opt in "${listings[@]}"; do
      cmds+=("$base_bin $opt $file" "$new_bin $opt $file")
    done
    exports=()
    for pad in $PADS; do
      PAD=$(head -c "$pad" /dev/zero | tr '\0' x) TZ=America/New_York hyperfine -N --warmup "$WARMUP" \
        --runs "$RUNS" --output=null --export-json "$work/hyperfine-$w-$pad.json" "${cmds[@]}" >/dev/null 2>&1
      exports+=("$work/hyperfine-$w-$pad.json")
    done
    python3 - "$w" "${exports[@]}" <<'PY'
import json, statistics, sys
runs = [json.load(open(f))["results"] for f in sys.argv[2:]]
for k, opt in enumerate(("text", "--modern", "--json")):
    b = statistics.median(statistics.median(r[2 * k]["times"]) for r in runs)
    n = statistics.median(statistics.median(r[2 * k + 1]["times"]) for r in runs)
    print(f"{sys.argv[1]:<5} {opt:<9} {b:10.4f} {n:10.4f} {n / b:8.4f}")
PY
  done
fi
