#!/usr/bin/env bash
# Installs what is missing, builds VORK and starts it in this terminal. The
# user directory USER is made in the current directory, with the sample
# templates copied in (a file already there is never replaced).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

vork_install_packages
vork_build "$VORK_BUILD" Release

mkdir -p USER
shopt -s nullglob
for sample in "$VORK_ROOT"/examples/*.ATS "$VORK_ROOT"/examples/*.AAS; do
  target="USER/$(basename "$sample")"
  [ -e "$target" ] || cp "$sample" "$target"
done
shopt -u nullglob

exec "$VORK_BUILD/vork"
