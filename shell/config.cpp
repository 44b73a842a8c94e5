// Settings of the running session.
#include "shell/config.h"

bool clock_mode = false;
bool bell_on = false;  // the bell starts off
