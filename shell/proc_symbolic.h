// Supcon on components (supcon --components PLANTS SPECS OUT): the command's
// half that reads the component lists and runs either engine.
#pragma once

#include "shell/shell_only.h"

#include "shell/command_args.h"

// With --components: runs Supcon on the components named by the first two
// names (comma lists) and gives true; without it, false (the plain Supcon
// runs). --engine symbolic|explicit and --reorder belong to --components.
bool supcon_on_components(const command_args& args);
