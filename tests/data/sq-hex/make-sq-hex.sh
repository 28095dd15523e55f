#!/usr/bin/env bash
# Regenerates the sq --hex reference outputs of this folder from the repository's own
# input files. Run it from anywhere; it writes NAME.txt beside itself for every row of
# fixtures.tsv. It installs Sequoia's sq with apt-get when sq is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
if ! command -v sq >/dev/null 2>&1; then
  apt-get install -y sq
fi
sq --version
while IFS=$'\t' read -r name source covers; do
  case "$name" in ''|'#'*|name) continue ;; esac
  # stderr holds only sq's warning that its command line is not stable; it is dropped.
  (cd "$root" && sq packet dump --hex "$source") > "$here/$name.txt" 2>/dev/null
done < "$here/fixtures.tsv"
