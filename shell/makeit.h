// The MAKEIT log: one record per procedure in MAKEIT.TXT of the user
// directory, and the computing times its timing notes quote.
//
// A record is the procedure's text, the counts where the procedure has them,
// the timing note (clock mode only) and an empty line. Records of unbounded
// length are wrapped after column 74 on their way into the log. Every record is appended whole, in one
// write under an exclusive lock, so that sessions sharing a user directory
// never lose or interleave each other's records. The log is only appended to.
#pragma once

#include "shell/shell_only.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "shell/names.h"
#include "store/model.h"

// --- Record texts -------------------------------------------------------------
//
// A record is built from its head, its parts and its end, never by reopening
// a finished text:
//   std::string r = record_head("R", "Project", {"G"});   // "R = Project(G"
//   add_part(r, list_part("Null", labels));                // ",Null[1,3]"
//   finish_record(record_end(r) + counts_text(states), ...);

// "R = Operation(A,B": result, operation and the operands, comma-joined.
std::string record_head(const std::string& result, const std::string& operation,
                        std::initializer_list<std::string> operands);
// The same for a run of any number of operands (Sync and Meet of many).
std::string record_head(const std::string& result, const std::string& operation,
                        const std::vector<std::string>& operands);
// Appends "," and the part.
void add_part(std::string& record, const std::string& part);
// The list with its head: a head ending in a blank goes inside the bracket
// ("[mark 1,2]", "[new forcible 11]"); any other head stands before it
// ("Null[1,3]", "Image[2]"); an empty head gives "[11,12]".
std::string list_part(const std::string& head, const std::vector<long>& values);
std::string list_part(const std::string& head, const event_list& labels);
// "[[1,2],[3,4]]".
std::string pairs_part(const std::vector<std::pair<long, long>>& pairs);
// One entry of a part: the numbers bracketed, "[0,11,2]".
std::string tuple_text(std::initializer_list<long> values);
// The entries comma-joined inside the bracket, after the head:
// "[trans +[0,11,2],-[1,10,0]]", "[new time bounds [11,0,3]]"; an empty
// head gives "[[1,2],[3,4]]".
std::string entries_part(const std::string& head, const std::vector<std::string>& entries);
// The record with its closing parenthesis.
std::string record_end(const std::string& record);

// Calendar time in whole seconds: start when processing starts, end after the
// result has been written.
void take_start_time();
void take_end_time();
long elapsed_seconds();

std::string makeit_path();
// "  (%ld,%ld)": state count and total transitions.
std::string counts_text(const state_array& states);
// The counts with a note of the procedure's before the bracket closes:
// "  (%ld,%ld;slb=%ld)".
std::string counts_text(const state_array& states, const std::string& note);
// The usual indent of the timing note: result name length plus 3.
int record_indent(const name_slot& result);
// In clock mode: "\n", indent blanks, "Computing time = %6.0f sec".
void timing_note(std::FILE* file, int indent);

// Direct record: text, timing note, "\n\n". False when MAKEIT.TXT cannot
// be opened (it is not a regular file, say) or written whole; the log then
// stays as it was and log_failure_reason says why.
bool append_record(const std::string& text, int indent, bool timing = true);
// Records of unbounded length (lists of events or states): text, timing note
// and "\n\n", wrapped after column 74 with `indent` blanks, appended whole
// like a direct record. The record is built in memory; no temporary file is
// left in the user directory.
bool append_long_record(const std::string& text, int indent, bool timing = true);
// The system's reason of the last record not logged.
const std::string& log_failure_reason();

// Told of every record as it is appended (`text` unwrapped, without the
// timing note) and whether it was logged; the command line prints it.
using record_listener = void (*)(const std::string& text, bool logged);
void set_record_listener(record_listener listener);

// Create / ACreate record of an automaton just filed (no timing note); false
// when it was not logged.
bool create_record(const std::string& name, const tds& automaton);
bool create_record(const std::string& name, const ads& automaton);
