// Included first in every file of the computing core (store/, ops/, hier/,
// reduce/, output/, interchange/, symbolic/, platform/) by the build. The core takes and returns plain data and
// never touches the console: the shell's headers refuse to build under
// VORK_CORE_LAYER, and so does curses, whose entry points are poisoned here.
#pragma once

#define VORK_CORE_LAYER 1

#pragma GCC poison initscr newterm endwin wgetch wrefresh
