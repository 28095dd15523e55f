#!/usr/bin/env bash
# The JSON listing's speed and memory, on the workloads made by
# make-workloads.sh.
#
#   bench/json.sh [VORPEX_BINARY] [DIR]
#
#   VORPEX_BINARY  default build/vorpex (relative to the repository root).
#   DIR            workload directory; default $BENCH_WORK, else the
#                  git-ignored directory "work" inside bench.
#
# Environment: RUNS (hyperfine runs per command, default 10), WARMUP
# (default 1), RNP_PREFIX_MIB (default 16: rnp lists a prefix of W4 of at
# most this many MiB, cut at a packet boundary; 0 for the whole file, which
# takes rnp minutes and gigabytes), OUT (result directory, default
# DIR/json-results-YYYYmmdd-HHMMSS).
#
# Three hyperfine runs, each with its commands side by side:
#   W4   vorpex --json against vorpex (text) and vorpex --modern on
#        w4-keyring.gpg;
#   W5   the same on w5-tiny-5m.gpg;
#   RNP  vorpex --json against rnp --list-packets --json on the W4 prefix.
# The commands in the summary show the binary as "vorpex" and rnp's empty
# throwaway home as $TMPHOME.
# Then the peak memory (/usr/bin/time -v, maximum resident set size) of
# vorpex --json alone on every workload file, on a 1 KiB input, and with
# -i -l -m -p on W4 and W6, and rnp's on its input. Results: OUT/<run>.md
# and OUT/<run>.json (hyperfine), OUT/summary.md (medians, ratios, peak
# memory), also printed.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
VORPEX=${1:-$ROOT/build/vorpex}
DIR=${2:-${BENCH_WORK:-$HERE/work}}
RUNS=${RUNS:-10}
WARMUP=${WARMUP:-1}
RNP_PREFIX_MIB=${RNP_PREFIX_MIB:-16}

pkgs=()
command -v hyperfine >/dev/null || pkgs+=(hyperfine)
command -v rnp >/dev/null || pkgs+=(rnp)
[[ -x /usr/bin/time ]] || pkgs+=(time)
command -v python3 >/dev/null || pkgs+=(python3)
# shellcheck source=bench/packages.sh
source "$HERE/packages.sh"
install_missing "${pkgs[@]}"

[[ -x $VORPEX ]] || { echo "no vorpex binary at $VORPEX" >&2; exit 1; }
VORPEX=$(cd "$(dirname "$VORPEX")" && pwd)/$(basename "$VORPEX")
[[ -d $DIR ]] || { echo "no workload directory $DIR; run bench/make-workloads.sh first" >&2; exit 1; }
DIR=$(cd "$DIR" && pwd)
for f in w4-keyring.gpg w5-tiny-5m.gpg; do
  [[ -s $DIR/$f ]] || { echo "missing $DIR/$f; run bench/make-workloads.sh" >&2; exit 1; }
done
OUT=${OUT:-$DIR/json-results-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

# rnp with an empty throwaway home: it lists, it has no key to use.
RH=$(mktemp -d "${TMPDIR:-/tmp}/vorpex-json-bench.XXXXXX")
chmod 700 "$RH"
trap 'rm -rf "$RH"' EXIT
cd "$DIR"

# The W4 prefix for rnp: the packets that end within RNP_PREFIX_MIB MiB,
# found from vorpex's own records (the header's offset and length, the body
# length).
W4_RNP=w4-keyring.gpg
if [[ $RNP_PREFIX_MIB != 0 ]]; then
  limit=$((RNP_PREFIX_MIB << 20))
  cut=$("$VORPEX" --json w4-keyring.gpg | python3 -c '
import json, sys
limit, cut, past = int(sys.argv[1]), 0, False
for line in sys.stdin:  # read to the end, so that vorpex is not cut off
    if past:
        continue
    r = json.loads(line)
    if r["record"] != "packet":
        continue
    end = r["offset"] + r["header"]["length"] + r["body_length"]
    past = end > limit
    cut = cut if past else end
print(cut)' "$limit")
  W4_RNP=$RH/w4-prefix.gpg
  head -c "$cut" w4-keyring.gpg >"$W4_RNP"
fi

SUMMARY=$OUT/summary.md
{
  echo "# vorpex JSON bench run $(date -u +%Y-%m-%dT%H:%MZ)"
  echo
  echo "- vorpex: $VORPEX ($("$VORPEX" --version 2>&1 | head -1))"
  echo "- runs: $RUNS, warmup: $WARMUP, nproc: $(nproc), load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- $(rnp --version 2>&1 | head -1); $(hyperfine --version)"
  echo "- rnp's input: $([[ $W4_RNP == w4-keyring.gpg ]] && echo "all of W4" || echo "the first $(stat -c %s "$W4_RNP") octets of W4 (packets ending within $RNP_PREFIX_MIB MiB)")"
} >"$SUMMARY"

# side_by_side ID NAME COMMAND [NAME COMMAND ...]: one hyperfine run, and
# its medians with the ratio of each to the first command's.
side_by_side() {
  local id=$1
  shift
  local hf=(hyperfine --warmup "$WARMUP" --runs "$RUNS" --style basic
            --export-markdown "$OUT/$id.md" --export-json "$OUT/$id.json")
  local names=() cmds=()
  while (($#)); do
    names+=("$1")
    cmds+=("$2")
    hf+=(-n "$1" "$2")
    shift 2
  done
  echo
  echo "=== $id ==="
  "${hf[@]}"
  python3 - "$OUT/$id.json" "$id" "$VORPEX" "$RH" "${#names[@]}" "${names[@]}" "${cmds[@]}" >>"$SUMMARY" <<'PY'
import json, sys
path, wid, vorpex, home, n = sys.argv[1:6]
names, cmds = sys.argv[6:6 + int(n)], sys.argv[6 + int(n):]
res = json.load(open(path))["results"]
base = res[0]["median"]
print(f"\n## {wid}\n")
print("| command | median s | mean ± sd s | ratio to the first |")
print("|---|---:|---:|---:|")
for name, r in zip(names, res):
    print(f"| {name} | {r['median']:.3f} | {r['mean']:.3f} ± {r['stddev'] or 0:.3f} | {r['median'] / base:.2f} |")
print()
for name, c in zip(names, cmds):
    print(f"- {name}: `{c.replace(vorpex, 'vorpex').replace(home, '$TMPHOME')}`")
PY
}

V=$VORPEX
# --modern beside them: JSON lists the modern way, so the difference between
# the text and the JSON listing is partly the modern decoding's.
side_by_side W4 "vorpex --json W4" "$V --json w4-keyring.gpg >/dev/null" \
  "vorpex W4 (text)" "$V w4-keyring.gpg >/dev/null" \
  "vorpex --modern W4 (text)" "$V --modern w4-keyring.gpg >/dev/null"
side_by_side W5 "vorpex --json W5" "$V --json w5-tiny-5m.gpg >/dev/null" \
  "vorpex W5 (text)" "$V w5-tiny-5m.gpg >/dev/null" \
  "vorpex --modern W5 (text)" "$V --modern w5-tiny-5m.gpg >/dev/null"
side_by_side RNP "vorpex --json W4 prefix" "$V --json $W4_RNP >/dev/null" \
  "rnp --list-packets --json W4 prefix" "rnp --homedir $RH --list-packets --json $W4_RNP >/dev/null 2>&1"

# Peak memory of vorpex alone (not of a shell around it).
head -c 1024 w4-keyring.gpg >"$RH/1k.gpg"
{
  echo
  echo "## Peak memory of vorpex --json"
  echo
  echo "| input | options | octets | max RSS KiB | exit |"
  echo "|---|---|---:|---:|---:|"
} >>"$SUMMARY"
peak() { # FILE OPTIONS...
  local f=$1 tf=$RH/time
  shift
  /usr/bin/time -v -o "$tf" "$VORPEX" --json "$@" "$f" >/dev/null 2>&1 || true
  printf '| %s | %s | %s | %s | %s |\n' "${f##*/}" "--json $*" "$(stat -c %s "$f")" \
    "$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tf")" \
    "$(awk -F': ' '/Exit status/ {print $2}' "$tf")" >>"$SUMMARY"
}
peak "$RH/1k.gpg"
for f in w1-literal-1g.gpg w2-sym-1g.gpg w3-armored-256m.asc w4-keyring.gpg w5-tiny-5m.gpg w6-literal-64m.gpg; do
  [[ -s $f ]] && peak "$f"
done
peak w4-keyring.gpg -i -l -m -p
[[ -s w6-literal-64m.gpg ]] && peak w6-literal-64m.gpg -i -l -m -p

# rnp's, on its input above, for comparison.
/usr/bin/time -v -o "$RH/time" rnp --homedir "$RH" --list-packets --json "$W4_RNP" >/dev/null 2>&1 || true
printf '\nrnp --list-packets --json on %s octets: max RSS %s KiB, exit %s\n' "$(stat -c %s "$W4_RNP")" \
  "$(awk -F': ' '/Maximum resident set size/ {print $2}' "$RH/time")" \
  "$(awk -F': ' '/Exit status/ {print $2}' "$RH/time")" >>"$SUMMARY"

echo
echo "===== summary ($SUMMARY) ====="
cat "$SUMMARY"
