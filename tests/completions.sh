#!/usr/bin/env bash
# The bash and zsh completions offer exactly the options that the program
# takes: the letters and long options that `vorpex --help` lists.
#
#   tests/completions.sh VORPEX_BINARY COMPLETIONS_DIR
set -euo pipefail
vorpex=$1
dir=$2
status=0

# "\t -h -- ..." and "\t --json    -- ...": the options, one a line, sorted.
options=$("$vorpex" --help | sed -n 's/^\t \(-[a-z]\) --.*/\1/p; s/^\t \(--[a-z]*\) *--.*/\1/p' | sort)
[ "$(grep -c . <<<"$options")" -ge 13 ] || { echo "too few options in --help: $options"; exit 1; }

# What the bash completion offers after the word `cur`, one a line, sorted.
bash_offers() {
  bash -c 'source "$1"; COMP_WORDS=(vorpex "$2"); COMP_CWORD=1; _vorpex; printf "%s\n" "${COMPREPLY[@]}" | sort' \
    _ "$dir/vorpex.bash" "$1"
}
check() {  # what, expected, got
  if [ "$2" != "$3" ]; then
    echo "$1: expected"; echo "$2"; echo "got"; echo "$3"; status=1
  fi
}
check "bash, after -" "$options" "$(bash_offers -)"
check "bash, after --" "$(grep -- '^--' <<<"$options")" "$(bash_offers --)"
check "bash, after --j" "--json" "$(bash_offers --j)"

# The zsh completion's option arguments of _arguments: '-h[...]', '(- *)--help[...]'.
zsh_options=$(sed -n "s/^ *'\(([^)]*)\)\{0,1\}\(--\{0,1\}[a-z]*\)\[.*/\2/p" "$dir/_vorpex" | sort)
check "zsh" "$options" "$zsh_options"
if command -v zsh >/dev/null; then
  zsh -n "$dir/_vorpex" || { echo "zsh: syntax error in _vorpex"; status=1; }
fi
[ "$status" -eq 0 ] && echo "completions: $(grep -c . <<<"$options") options offered by bash and zsh"
exit "$status"
