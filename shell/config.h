// Settings of the running session: clock mode and bell.
#pragma once

extern bool clock_mode;
extern bool bell_on;
