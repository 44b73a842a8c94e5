#!/usr/bin/env bash
# Installs what is missing, builds VORK and starts it in this terminal. The
# user directory USER is made in the current directory, with the sample
# templates copied in (a file already there is never replaced).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

vork_install_packages
VORK_TARGET=vork vork_build "$VORK_BUILD" Release

vork_user_dir

exec "$VORK_BUILD/vork"
