// The MAKEIT log: one record per procedure in MAKEIT.TXT of the user
// directory, and the computing times its timing notes quote.
//
// A record is the procedure's text, the counts where the procedure has them,
// the timing note (clock mode only) and an empty line. Records of unbounded
// length pass through a temporary file of this process and are wrapped after
// column 74 on their way into the log. Every record is appended whole, in one
// write under an exclusive lock, so that sessions sharing a user directory
// never lose or interleave each other's records. The log is only appended to.
#pragma once

#include "shell/shell_only.h"

#include <cstdio>
#include <string>

#include "shell/names.h"
#include "store/model.h"

// Calendar time in whole seconds: start when processing starts, end after the
// result has been written.
void take_start_time();
void take_end_time();
long elapsed_seconds();

std::string makeit_path();
// "  (%ld,%ld)": state count and total transitions.
std::string counts_text(const state_array& states);
// Labels as records list them: "%d" separated by ",".
std::string label_list_text(const event_list& labels);
// The usual indent of the timing note: result name length plus 3.
int record_indent(const name_slot& result);
// In clock mode: "\n", indent blanks, "Computing time = %6.0f sec".
void timing_note(std::FILE* file, int indent);

// Direct record: text, timing note, "\n\n". Lost silently when MAKEIT.TXT
// cannot be opened.
void append_record(const std::string& text, int indent, bool timing = true);
// Records of unbounded length: text, timing note and "\n\n" go to the
// temporary file, which is then appended with line wrapping.
void append_long_record(const std::string& text, int indent, bool timing = true);
// Appends the temporary file `temp` to MAKEIT.TXT wrapping lines after column
// 74 with `indent` blanks, then removes it. Gives 1 when appended, else 0
// (the temporary file then stays, so the record is not lost).
int temp_record_path(const std::string& temp, int indent);

// Create / ACreate record of an automaton just filed (no timing note).
void create_record(const std::string& name, const tds& automaton);
void create_record(const std::string& name, const ads& automaton);
