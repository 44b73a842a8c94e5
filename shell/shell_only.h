// Included by every header of the shell: the computing core, compiled with
// VORK_CORE_LAYER, takes and returns plain data and never reaches the console.
#pragma once

#ifdef VORK_CORE_LAYER
#error "the computing core does not use the console, the menus or the procedure frame"
#endif
