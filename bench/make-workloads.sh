#!/usr/bin/env bash
# Creates the benchmark workloads for vorpex.
#   bench/make-workloads.sh [DIR]
# DIR defaults to $BENCH_WORK, else the git-ignored directory "work" inside bench.
# Idempotent: a workload file that already exists is left alone.
# Needs about 3.2 GB of free disk in DIR (plus 1 GiB of scratch while building).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
DEFAULT_SUBDIR=work   # default workload directory, inside bench (git-ignored)
DIR=${1:-${BENCH_WORK:-$HERE/$DEFAULT_SUBDIR}}
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)

# ---- tools ---------------------------------------------------------------
need_pkgs=()
command -v gpg      >/dev/null || need_pkgs+=(gnupg)
command -v python3  >/dev/null || need_pkgs+=(python3)
command -v base64   >/dev/null || need_pkgs+=(coreutils)
if ((${#need_pkgs[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y "${need_pkgs[@]}" || { apt-get update && apt-get install -y "${need_pkgs[@]}"; }
fi

# ---- throwaway gpg home --------------------------------------------------
GH=$(mktemp -d "${TMPDIR:-/tmp}/vorpex-bench-gnupg.XXXXXX")
chmod 700 "$GH"
SCRATCH=$DIR/.scratch
cleanup() {
  GNUPGHOME=$GH gpgconf --kill gpg-agent >/dev/null 2>&1 || true
  rm -rf "$GH" "$SCRATCH"
}
trap cleanup EXIT
export GNUPGHOME=$GH
G=(gpg --batch --yes --quiet --no-tty --pinentry-mode loopback
   --trust-model always --no-auto-check-trustdb)

log() { printf '[make-workloads] %s\n' "$*" >&2; }
have() { [[ -s $DIR/$1 ]] && { log "have $1"; return 0; }; return 1; }
mkdir -p "$SCRATCH"

# 1 GiB of random bytes, made once and reused by W1/W2/W6 builds.
RAND=$SCRATCH/rand-1g
rand() { [[ -s $RAND ]] || head -c 1G /dev/urandom > "$RAND"; }

# ---- W1: 1 GiB literal, read from a pipe (partial body lengths) ----------
if ! have w1-literal-1g.gpg; then
  rand; log "W1: w1-literal-1g.gpg"
  cat "$RAND" | "${G[@]}" --store --compress-algo none -o "$DIR/w1-literal-1g.gpg.tmp"
  mv "$DIR/w1-literal-1g.gpg.tmp" "$DIR/w1-literal-1g.gpg"
fi

# ---- W2: 1 GiB symmetrically encrypted, from a file (definite length) ----
if ! have w2-sym-1g.gpg; then
  rand; log "W2: w2-sym-1g.gpg"
  "${G[@]}" --symmetric --compress-algo none --passphrase x \
    -o "$DIR/w2-sym-1g.gpg.tmp" "$RAND"
  mv "$DIR/w2-sym-1g.gpg.tmp" "$DIR/w2-sym-1g.gpg"
fi
# 64 MiB version of W2 (same command, smaller input) for callgrind.
if ! have w2-sym-64m.gpg; then
  rand; log "W2 small: w2-sym-64m.gpg"
  head -c 64M "$RAND" > "$SCRATCH/rand-64m"
  "${G[@]}" --symmetric --compress-algo none --passphrase x \
    -o "$DIR/w2-sym-64m.gpg.tmp" "$SCRATCH/rand-64m"
  mv "$DIR/w2-sym-64m.gpg.tmp" "$DIR/w2-sym-64m.gpg"
fi

# ---- W3: armored 256 MiB literal, and its bare radix-64 body -------------
if ! have w3-armored-256m.asc; then
  log "W3: w3-armored-256m.asc"
  head -c 256M /dev/urandom | "${G[@]}" --store --armor --compress-algo none \
    -o "$DIR/w3-armored-256m.asc.tmp"
  mv "$DIR/w3-armored-256m.asc.tmp" "$DIR/w3-armored-256m.asc"
  rm -f "$DIR/w3-armored-256m.b64"
fi
if ! have w3-armored-256m.b64; then
  log "W3: w3-armored-256m.b64"
  # Lines after the blank line that ends the armor headers, up to the
  # checksum line ("=XXXX") or the END line.
  awk 'body && (/^=/ || /^-----END/) { exit }
       body { print }
       !body && /^[ \t\r]*$/ { body = 1 }' \
    "$DIR/w3-armored-256m.asc" > "$DIR/w3-armored-256m.b64.tmp"
  mv "$DIR/w3-armored-256m.b64.tmp" "$DIR/w3-armored-256m.b64"
fi

# ---- W4: ~100 MB keyring with many certifications ------------------------
# NKEYS keys (every 5th one RSA-2048 with an RSA-2048 encryption subkey, the
# others ed25519 + cv25519; every 3rd key has a second user ID), each one
# certified by the SIGNERS keys that follow it (cyclically), exported once,
# then the export is repeated until the file reaches W4_BYTES.
NKEYS=${W4_KEYS:-300}
SIGNERS=${W4_SIGNERS:-50}
W4_BYTES=${W4_BYTES:-100000000}
if ! have w4-keyring.gpg; then
  log "W4: generating $NKEYS keys"
  for ((i = 0; i < NKEYS; i++)); do
    uid="bench key $i <key$i@bench.invalid>"
    if ((i % 5 == 4)); then
      "${G[@]}" --passphrase '' --quick-gen-key "$uid" rsa2048 sign,cert never >/dev/null
    else
      "${G[@]}" --passphrase '' --quick-gen-key "$uid" future-default default never >/dev/null
    fi
  done
  mapfile -t FPR < <(gpg --batch --trust-model always --with-colons --list-keys |
                     awk -F: '$1=="fpr" && prev=="pub" {print $10} {prev=$1}')
  ((${#FPR[@]} == NKEYS)) || { log "expected $NKEYS keys, got ${#FPR[@]}"; exit 1; }
  log "W4: subkeys and extra user IDs"
  for ((i = 0; i < NKEYS; i++)); do
    if ((i % 5 == 4)); then
      "${G[@]}" --passphrase '' --quick-add-key "${FPR[i]}" rsa2048 encr never >/dev/null
    fi
    if ((i % 3 == 0)); then
      "${G[@]}" --passphrase '' --quick-add-uid "${FPR[i]}" "bench key $i (second) <key$i.2@bench.invalid>" >/dev/null
    fi
  done
  log "W4: cross-certifying ($SIGNERS certifiers per key)"
  for ((i = 0; i < NKEYS; i++)); do
    us=()
    for ((j = 1; j <= SIGNERS && j < NKEYS; j++)); do
      us+=(-u "${FPR[(i + j) % NKEYS]}")
    done
    "${G[@]}" --passphrase '' "${us[@]}" --quick-sign-key "${FPR[i]}" >/dev/null
  done
  "${G[@]}" --export > "$SCRATCH/export.gpg"
  one=$(stat -c %s "$SCRATCH/export.gpg")
  reps=$(( (W4_BYTES + one - 1) / one ))
  log "W4: export is $one bytes, repeating $reps times"
  : > "$DIR/w4-keyring.gpg.tmp"
  for ((r = 0; r < reps; r++)); do cat "$SCRATCH/export.gpg"; done >> "$DIR/w4-keyring.gpg.tmp"
  mv "$DIR/w4-keyring.gpg.tmp" "$DIR/w4-keyring.gpg"
fi

# ---- W4b: W4 with every creation time distinct ----------------------------
# W4 repeats a few creation seconds (its certifications were made in one
# batch); a keyring that has grown over the years has a time of its own for
# every key and signature. The same octets with every key and signature
# creation time rewritten to a distinct value over 25 years; lengths unchanged.
if ! have w4b-keyring.gpg; then
  log "W4b: w4b-keyring.gpg (distinct creation times)"
  python3 "$HERE/distinct-times.py" "$DIR/w4-keyring.gpg" "$DIR/w4b-keyring.gpg.tmp"
  mv "$DIR/w4b-keyring.gpg.tmp" "$DIR/w4b-keyring.gpg"
fi

# ---- W5: five million tiny packets (and a 500k-packet version) -----------
mk_tiny() { # FILE NPACKETS
  python3 - "$1" "$2" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
marker = b"\xca\x03PGP"
with open(path + ".tmp", "wb", buffering=1 << 20) as f:
    buf = []
    for i in range(n // 2):
        uid = b"user %d <%d@x>" % (i, i)
        buf.append(marker)
        buf.append(b"\xcd" + bytes([len(uid)]) + uid)
        if len(buf) >= 65536:
            f.write(b"".join(buf)); buf.clear()
    if n % 2:
        buf.append(marker)
    f.write(b"".join(buf))
import os
os.replace(path + ".tmp", path)
PY
}
if ! have w5-tiny-5m.gpg; then
  log "W5: w5-tiny-5m.gpg"; mk_tiny "$DIR/w5-tiny-5m.gpg" 5000000
fi
if ! have w5-tiny-500k.gpg; then
  log "W5 small: w5-tiny-500k.gpg"; mk_tiny "$DIR/w5-tiny-500k.gpg" 500000
fi

# ---- W6: 64 MiB literal from a file (definite length) --------------------
if ! have w6-literal-64m.gpg; then
  rand; log "W6: w6-literal-64m.gpg"
  [[ -s $SCRATCH/rand-64m ]] || head -c 64M "$RAND" > "$SCRATCH/rand-64m"
  "${G[@]}" --store --compress-algo none -o "$DIR/w6-literal-64m.gpg.tmp" "$SCRATCH/rand-64m"
  mv "$DIR/w6-literal-64m.gpg.tmp" "$DIR/w6-literal-64m.gpg"
fi

log "done; workloads in $DIR:"
ls -l "$DIR" >&2
