// Messages of the file layer ("Could not open file: ...", the reading and
// writing errors). They go to the error stream as worded, and to the one
// listener the shell sets, which keeps them readable on the next screen.
#pragma once

#include <string>

// The message is filtered as shown text (below) but for its line breaks:
// a path from vork.ini may hold control bytes.
void file_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one filter of shown text: a control or non-ASCII byte (from a file
// name or a path, say) would act on the terminal or the transcript instead
// of standing in its cell, so it is shown as '?'.
inline char shown_char(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 32 || byte > 126 ? '?' : c;
}
inline std::string shown_text(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) c = shown_char(c);
  return shown;
}

using message_listener = void (*)(const std::string& text);
// nullptr: messages go to the error stream only.
void set_message_listener(message_listener listener);

// The system's reason (an errno value) of the last write or file creation
// that failed, for the dialog that says which result was not filed; 0 when
// none failed since the last clear.
void note_file_error(int error);
int last_file_error();
void clear_file_error();
