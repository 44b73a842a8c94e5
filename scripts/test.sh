#!/usr/bin/env bash
# Installs what is missing, builds VORK with its tests and runs them all.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

vork_install_packages
vork_build "$VORK_BUILD" Release
ctest --test-dir "$VORK_BUILD" --output-on-failure </dev/null
