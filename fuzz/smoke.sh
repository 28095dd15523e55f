#!/usr/bin/env bash
# Fuzzing smoke run: builds the libFuzzer target with clang into build-fuzz/
# and runs it for about a minute over the committed corpus. Exits non-zero
# when the run finds a crash, a leak, a timeout or a memory blow-up; the
# input that caused it is left in build-fuzz/findings/.
#
#   fuzz/smoke.sh            # 60 seconds
#   FUZZ_SECONDS=600 fuzz/smoke.sh
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)
if ! command -v clang++ >/dev/null; then
  echo "fuzz/smoke.sh: clang++ is needed (apt-get install clang)" >&2
  exit 2
fi

# The RFC 4880 build, without the libraries that the plain build finds (as
# the smoke run has always fuzzed it; see fuzz/README.md for the others).
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORPEX_FUZZ=ON -DVORPEX_BUILD_TESTS=OFF -DVORPEX_COMPRESSION=OFF -DVORPEX_DIGESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target vorpex_fuzz

# New inputs go to a scratch directory, so the committed corpus stays as it is.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/findings
status=0
build-fuzz/fuzz/vorpex_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=512 \
  -dict=fuzz/vorpex.dict -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 \
  "$scratch" fuzz/corpus || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz/smoke.sh: finding (status $status); inputs in build-fuzz/findings/:" >&2
  ls -l build-fuzz/findings/ >&2
  exit 1
fi
echo "fuzz/smoke.sh: no finding in ${seconds}s"
