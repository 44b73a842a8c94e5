// Settings of the running session: clock mode and bell.
#pragma once

#include "shell/shell_only.h"

extern bool clock_mode;
extern bool bell_on;
