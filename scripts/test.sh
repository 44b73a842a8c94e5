#!/usr/bin/env bash
# Installs what is missing, builds VORK with its tests and runs them all.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# The tests render every PostScript listing with ghostscript.
VORK_PACKAGES+=(ghostscript)
vork_install_packages
vork_build "$VORK_BUILD" Release
vork_user_dir
ctest --test-dir "$VORK_BUILD" --output-on-failure </dev/null
