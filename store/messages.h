// Messages of the file layer ("Could not open file: ...", the reading and
// writing errors). They go to the error stream as worded, and to the one
// listener the shell sets, which keeps them readable on the next screen.
#pragma once

#include <string>

void file_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

using message_listener = void (*)(const std::string& text);
// nullptr: messages go to the error stream only.
void set_message_listener(message_listener listener);
