#!/usr/bin/env bash
# Builds vorpex at two revisions and compares what they write (standard
# output, standard error, exit status) on every file of tests/corpus and
# tests/data and on generated inputs, under each option set, in the build
# without optional libraries and in the build with all of them.
#
#   bench/compare-builds.sh BASE [NEW]
#
# BASE and NEW are git revisions (NEW defaults to HEAD). Environment:
#   GENERATED  generated inputs (default 20000)
#   SEED       the generator's seed (default 4880)
#   OPTIONS    option sets separated by ';' (default: "", -i -l -m -p, -g,
#              -u, --modern, --json, --json -i -l -m -p)
#   BUILDS     "minimal full" (default), or one of them
#   WORK       where the builds go (default: a temporary directory)
# Exit status 0 when every run of every build agrees.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { sed -n '2,16p' "$0"; exit 2; }
base=$(git rev-parse --verify "$1^{commit}")
new=$(git rev-parse --verify "${2:-HEAD}^{commit}")
work=${WORK:-$(mktemp -d)}
jobs=${JOBS:-8}

declare -A flags=(
  [minimal]="-DVORPEX_COMPRESSION=OFF -DVORPEX_DIGESTS=OFF"
  [full]="-DVORPEX_COMPRESSION=ON -DVORPEX_DIGESTS=ON -DVORPEX_STATIC=OFF"
)

build() {  # revision, build name
  local src="$work/src-$1" dir="$work/build-$1-$2"
  [ -d "$src" ] || git worktree add --detach -q "$src" "$1"
  # shellcheck disable=SC2086
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVORPEX_BUILD_TESTS=OFF ${flags[$2]} >/dev/null
  cmake --build "$dir" -j"$jobs" --target vorpex >/dev/null
  echo "$dir/vorpex"
}

status=0
for name in ${BUILDS:-minimal full}; do
  echo "== $name build: ${base:0:10} against ${new:0:10}"
  a=$(build "$base" "$name")
  b=$(build "$new" "$name")
  python3 bench/compare_outputs.py --jobs "$jobs" --generated "${GENERATED:-20000}" --seed "${SEED:-4880}" \
    ${OPTIONS+"--options=$OPTIONS"} "$a" "$b" tests/corpus tests/data || status=1
done
for rev in "$base" "$new"; do
  [ ! -d "$work/src-$rev" ] || git worktree remove --force "$work/src-$rev"
done
[ -n "${WORK:-}" ] || rm -rf "$work"
exit $status
