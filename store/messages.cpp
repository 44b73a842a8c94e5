// Messages of the file layer.
#include "store/messages.h"

#include <cstdarg>
#include <cstdio>

namespace {
message_listener listener = nullptr;
int file_error = 0;
}

void file_message(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut but still terminated, so the loop below stays inside the
  // buffer.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  for (char* c = buffer; *c != '\0'; ++c)
    if (*c != '\n') *c = shown_char(*c);
  std::fputs(buffer, stderr);
  // The listener gets a temporary string, gone after this call, so it must copy what it keeps.
  if (listener != nullptr) listener(buffer);
}

void set_message_listener(message_listener l) { listener = l; }

void note_file_error(int error) { file_error = error; }
int last_file_error() { return file_error; }
void clear_file_error() { file_error = 0; }
