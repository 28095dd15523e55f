#!/usr/bin/env bash
# Benchmarks vorpex against comparison commands on the workloads made by
# make-workloads.sh.
#
#   bench/run.sh [VORPEX_BINARY] [DIR] [WORKLOAD...]
#
#   VORPEX_BINARY  default build/vorpex (relative to the repository root).
#                  When it does not exist, the vorpex slots run `cat FILE`
#                  instead (labelled "placeholder"), so the peers can still be
#                  measured; set NO_PLACEHOLDER=1 to drop those slots instead.
#   DIR            workload directory; default $BENCH_WORK, else the git-ignored directory "work" inside bench.
#   WORKLOAD...    any of W1 W2 W3 W4 W4b W5 W6 (default: all). Also settable
#                  as WORKLOADS="W4 W5".
#
# Environment: RUNS (hyperfine runs per command, default 5), WARMUP (default 1),
# OUT (result directory, default DIR/results-YYYYmmdd-HHMMSS),
# SKIP_RSS=1 (skip the /usr/bin/time -v peak-memory pass).
#
# For every workload: one /usr/bin/time -v pass per command (peak RSS, exit
# status), then one hyperfine invocation with all commands side by side.
# Results: OUT/<W>.md and OUT/<W>.json (hyperfine), OUT/summary.md (medians,
# ratios against the first vorpex command, peak RSS), also printed.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
DEFAULT_SUBDIR=work   # default workload directory, inside bench (git-ignored)
ROOT=$(cd "$HERE/.." && pwd)
VORPEX=${1:-$ROOT/build/vorpex}
DIR=${2:-${BENCH_WORK:-$HERE/$DEFAULT_SUBDIR}}
shift $(( $# > 2 ? 2 : $# ))
SEL=("$@")
((${#SEL[@]})) || read -r -a SEL <<<"${WORKLOADS:-W1 W2 W3 W4 W4b W5 W6}"
RUNS=${RUNS:-5}
WARMUP=${WARMUP:-1}

# ---- tools ---------------------------------------------------------------
pkgs=()
command -v hyperfine >/dev/null || pkgs+=(hyperfine)
command -v sq        >/dev/null || pkgs+=(sq)
command -v rnp       >/dev/null || pkgs+=(rnp)
[[ -x /usr/bin/time ]]          || pkgs+=(time)
command -v gpg       >/dev/null || pkgs+=(gnupg)
command -v xxd       >/dev/null || pkgs+=(xxd)
command -v base64    >/dev/null || pkgs+=(coreutils)
command -v python3   >/dev/null || pkgs+=(python3)
# shellcheck source=bench/packages.sh
source "$HERE/packages.sh"
install_missing "${pkgs[@]}"

[[ -d $DIR ]] || { echo "no workload directory $DIR; run bench/make-workloads.sh first" >&2; exit 1; }
DIR=$(cd "$DIR" && pwd)
OUT=${OUT:-$DIR/results-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

# Empty throwaway homes, so gpg and rnp find no keys (nothing is decrypted).
GH=$(mktemp -d "${TMPDIR:-/tmp}/vorpex-bench-home.XXXXXX")
chmod 700 "$GH"; mkdir -m 700 "$GH/gnupg" "$GH/rnp"
cleanup() { GNUPGHOME=$GH/gnupg gpgconf --kill all >/dev/null 2>&1 || true; rm -rf "$GH"; }
trap cleanup EXIT
GPG="gpg --homedir $GH/gnupg --batch --no-tty --pinentry-mode cancel"
RNP="rnp --homedir $GH/rnp"

if [[ -x $VORPEX ]]; then
  VORPEX=$(cd "$(dirname "$VORPEX")" && pwd)/$(basename "$VORPEX")
  PLACEHOLDER=
else
  PLACEHOLDER=1
  if [[ -n ${NO_PLACEHOLDER:-} ]]; then
    echo "note: $VORPEX not found; vorpex commands are skipped" >&2
  else
    echo "note: $VORPEX not found; vorpex slots run 'cat FILE' (placeholder)" >&2
  fi
fi

cd "$DIR"   # commands use plain file names, so the tables stay short

# Command lists: parallel arrays of names and shell commands.
NAMES=(); CMDS=()
add() { NAMES+=("$1"); CMDS+=("$2"); }
# addv NAME OPTS FILE [pipe]: a vorpex command, or its placeholder. VENV, when
# set, is put before the command (an environment setting such as TZ=UTC).
addv() {
  local name=$1 opts=$2 file=$3 pipe=${4:-} env=${VENV:+$VENV }
  if [[ -z $PLACEHOLDER ]]; then
    if [[ -n $pipe ]]; then add "$name" "cat $file | $env$VORPEX${opts:+ $opts} >/dev/null"
    else add "$name" "$env$VORPEX${opts:+ $opts} $file >/dev/null"; fi
  elif [[ -z ${NO_PLACEHOLDER:-} ]]; then
    if [[ -n $pipe ]]; then add "$name [placeholder: cat | cat]" "cat $file | cat >/dev/null"
    else add "$name [placeholder: cat]" "cat $file >/dev/null"; fi
  fi
}
peers() { # FILE: the three packet listers
  add "gpg --list-packets" "$GPG --list-packets $1 >/dev/null 2>&1"
  add "sq packet dump"     "sq packet dump $1 >/dev/null 2>&1"
  add "rnp --list-packets" "$RNP --list-packets $1 >/dev/null 2>&1"
}

define() { # WORKLOAD-ID: fills NAMES/CMDS and INPUT (file used for MB/s)
  NAMES=(); CMDS=()
  case $1 in
    W1|W2)
      local f; [[ $1 == W1 ]] && f=w1-literal-1g.gpg || f=w2-sym-1g.gpg
      INPUT=$f
      addv "vorpex FILE" "" "$f"
      addv "cat FILE | vorpex" "" "$f" pipe
      add  "cat FILE" "cat $f >/dev/null"
      add  "cat FILE | cat" "cat $f | cat >/dev/null"
      if [[ $1 == W2 ]]; then
        # --list-only: list the packets, do not try to decrypt.
        add "gpg --list-only --list-packets" "$GPG --list-only --list-packets $f >/dev/null 2>&1"
        add "sq packet dump"     "sq packet dump $f >/dev/null 2>&1"
        add "rnp --list-packets" "$RNP --list-packets $f >/dev/null 2>&1"
      else
        peers "$f"
      fi ;;
    W3)
      INPUT=w3-armored-256m.asc
      addv "vorpex FILE.asc" "" w3-armored-256m.asc
      add  "base64 -d FILE.b64" "base64 -d w3-armored-256m.b64 >/dev/null"
      peers w3-armored-256m.asc ;;
    W4) INPUT=w4-keyring.gpg; addv "vorpex FILE" "" "$INPUT"; peers "$INPUT" ;;
    W4b)
      # Distinct times under a zone without and with daylight saving time,
      # and in UTC (-u); W4 (repeated times) and gpg beside them.
      INPUT=w4b-keyring.gpg
      local z zones=(America/New_York UTC)
      for z in "${zones[@]}"; do VENV=TZ=$z addv "vorpex FILE, TZ=$z" "" "$INPUT"; done
      VENV=TZ=America/New_York addv "vorpex -u FILE, TZ=America/New_York" "-u" "$INPUT"
      for z in "${zones[@]}"; do VENV=TZ=$z addv "vorpex W4, TZ=$z" "" w4-keyring.gpg; done
      for z in "${zones[@]}"; do
        add "gpg --list-packets, TZ=$z" "TZ=$z $GPG --list-packets $INPUT >/dev/null 2>&1"
      done ;;
    W5) INPUT=w5-tiny-5m.gpg; addv "vorpex FILE" "" "$INPUT"; peers "$INPUT" ;;
    W6a)
      INPUT=w4-keyring.gpg
      addv "vorpex -i FILE" "-i" "$INPUT"
      add  "xxd -p FILE" "xxd -p $INPUT >/dev/null" ;;
    W6b)
      INPUT=w6-literal-64m.gpg
      addv "vorpex -l FILE" "-l" "$INPUT"
      addv "vorpex -l -g FILE" "-l -g" "$INPUT"
      add  "xxd -p FILE" "xxd -p $INPUT >/dev/null" ;;
    *) echo "unknown workload $1" >&2; exit 2 ;;
  esac
  [[ -s $INPUT ]] || { echo "missing $DIR/$INPUT; run bench/make-workloads.sh" >&2; return 1; }
}

SUMMARY=$OUT/summary.md
{
  echo "# vorpex bench run $(date -u +%Y-%m-%dT%H:%MZ)"
  echo
  if [[ -z $PLACEHOLDER ]]; then echo "- vorpex: $VORPEX"
  elif [[ -n ${NO_PLACEHOLDER:-} ]]; then echo "- vorpex: not built; its commands are skipped"
  else echo "- vorpex: not built; its slots run the placeholder 'cat FILE'"; fi
  echo "- runs: $RUNS, warmup: $WARMUP, nproc: $(nproc)"
  echo "- $(gpg --version | head -1); $(sq --version 2>&1 | head -1); $(rnp --version 2>&1 | head -1); $(hyperfine --version)"
} > "$SUMMARY"

run_one() { # ID
  local id=$1 i n
  define "$id" || return 0
  n=${#CMDS[@]}
  local size; size=$(stat -c %s "$INPUT")
  echo; echo "=== $id: $INPUT ($size bytes), $n commands ==="

  # Peak memory and exit status, one run each.
  local rss=() rc=() anyfail=
  for ((i = 0; i < n; i++)); do
    if [[ -n ${SKIP_RSS:-} ]]; then rss+=("-"); rc+=("-"); continue; fi
    local tf=$OUT/.time.$$
    /usr/bin/time -v -o "$tf" sh -c "${CMDS[i]}" || true
    rss+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tf")")
    rc+=("$(awk -F': ' '/Exit status/ {print $2}' "$tf")")
    rm -f "$tf"
    [[ ${rc[i]} == 0 ]] || { anyfail=1; echo "warning: '${NAMES[i]}' exited ${rc[i]}" >&2; }
  done

  # All commands side by side in one hyperfine invocation.
  local hf=(hyperfine --warmup "$WARMUP" --runs "$RUNS" --style basic
            --export-markdown "$OUT/$id.md" --export-json "$OUT/$id.json")
  [[ -z $anyfail ]] || hf+=(--ignore-failure)
  for ((i = 0; i < n; i++)); do hf+=(-n "${NAMES[i]}" "${CMDS[i]}"); done
  "${hf[@]}"

  # Summary: median, ratio to the first vorpex command (or the first command).
  # Commands as shown: the throwaway home as $TMPHOME, the binary as vorpex.
  local disp=("${CMDS[@]//"$GH"/\$TMPHOME}")
  [[ -n $PLACEHOLDER ]] || disp=("${disp[@]//"$VORPEX"/vorpex}")
  python3 - "$OUT/$id.json" "$id" "$INPUT" "$size" "${rss[*]}" "${rc[*]}" "$n" "${NAMES[@]}" "${disp[@]}" >> "$SUMMARY" <<'PY'
import json, sys
path, wid, inp, size, rss, rc, n = sys.argv[1:8]
n = int(n)
names, cmds = sys.argv[8:8 + n], sys.argv[8 + n:]
size = int(size); rss = rss.split(); rc = rc.split()
res = json.load(open(path))["results"]
base = next((i for i, n in enumerate(names) if n.startswith("vorpex")), 0)
bm = res[base]["median"]
print(f"\n## {wid}: {inp} ({size} bytes)\n")
print(f"ratio = median / median of '{names[base]}'\n")
print("| command | median s | mean ± sd s | MB/s | ratio | peak RSS MiB | exit |")
print("|---|---:|---:|---:|---:|---:|---:|")
for i, r in enumerate(res):
    m = r["median"]
    mbs = size / m / 1e6 if m > 0 else float("inf")
    kb = rss[i] if i < len(rss) else "-"
    mib = f"{int(kb)/1024:.1f}" if kb.isdigit() else "-"
    print(f"| {names[i].replace('|', chr(92) + '|')} | {m:.3f} | {r['mean']:.3f} ± {r['stddev'] or 0:.3f} | "
          f"{mbs:.0f} | {m/bm:.2f} | {mib} | {rc[i] if i < len(rc) else '-'} |")
print("\nCommands (run in the workload directory; TMPHOME is an empty throwaway directory):\n")
for nm, c in zip(names, cmds):
    print(f"- {nm}: `{c}`")
PY
}

for w in "${SEL[@]}"; do
  case ${w^^} in
    W6) run_one W6a; run_one W6b ;;
    W6A) run_one W6a ;;
    W6B) run_one W6b ;;
    W1|W2|W3|W4|W5) run_one "${w^^}" ;;
    W4B) run_one W4b ;;
    *) echo "unknown workload $w (use W1..W6, W4b)" >&2; exit 2 ;;
  esac
done
echo; echo "===== summary ($SUMMARY) ====="
cat "$SUMMARY"
