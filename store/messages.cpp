// Messages of the file layer.
#include "store/messages.h"

#include <cstdarg>
#include <cstdio>

namespace {
message_listener listener = nullptr;
}

void file_message(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::fputs(buffer, stderr);
  if (listener != nullptr) listener(buffer);
}

void set_message_listener(message_listener l) { listener = l; }
