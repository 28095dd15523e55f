# shellcheck shell=bash
# Sourced by the bench scripts: installs the Debian packages named, when
# there are any (each script lists the ones whose commands it lacks).
install_missing() {
  (($#)) || return 0
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y "$@" || { apt-get update && apt-get install -y "$@"; }
}
