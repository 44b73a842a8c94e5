// Procedure frame: title, processing and timing notes, operand loading, the
// MAKEIT log, the nondeterminism check and the shared refusals.
//
// A procedure reads as its dialog and leaves the rest to these helpers:
//
//   title_screen(title, usage);
//   tds plant;
//   if (ask_operand(first_name, ".TDS", prompt) && ask_result(second_name, ".TDS", prompt)) {
//     processing_note();
//     if (load_tds_operand(first_name, plant)) {
//       ...computation...
//       finish_tds(second_name, plant, second_name.name + " = Op(" + first_name.name + ")");
//     }
//   }
//   free_memory_note();
//
// `cancelled` is set by every failed step, so a cancelled procedure writes
// nothing, appends no record and shows no return prompt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "shell/names.h"
#include "store/model.h"

// 0 once a name has been accepted; 1 after Esc, an unreadable or unsound
// operand, a file of the wrong kind or a refusal by the operation.
extern int cancelled;

// --- Screen notes -----------------------------------------------------------

void title_screen(const std::string& title, const std::string& usage);
void processing_note();     // row 23 note; takes the start time
// processing_note, remembering the row under the last prompt: the note moves
// the cursor to row 23, and the messages of the run belong under the dialog.
void start_processing();
// Puts the cursor on the row remembered by start_processing, after one
// empty line.
void message_line();
void end_of_processing();   // removes the note
void take_end_time();       // after the result has been written
long elapsed_seconds();     // end time minus start time
// "%s has been filed as %s%s%s" at row 20, then return_prompt.
void filed_as_note(const std::string& shown_name, const std::string& file_name,
                   const std::string& extension);
// Out-of-memory report of the frame: when mem_error is set, clears it, shows
// memory_note and return_prompt and gives true.
bool report_memory_error();
// The last step of every procedure: "Freeing memory:  Please wait..." at row 23.
void free_memory_note();

// --- Name prompts and operands ---------------------------------------------

// Name prompts storing their outcome in `cancelled`; true when accepted.
bool ask_operand(name_slot& slot, const std::string& extension, const std::string& prompt);
bool ask_result(name_slot& slot, const std::string& extension, const std::string& prompt);
// user_dir + name without its extension: what the readers and writers take.
std::string slot_base(const name_slot& slot);

// Read the operand of the slot with code 0. A file that cannot be read (the
// reader has said why on stderr) or whose transitions point outside it
// (reported here on stderr, naming the file) sets `cancelled` and gives false.
bool load_tds_operand(const name_slot& slot, tds& automaton);
bool load_ads_operand(const name_slot& slot, ads& automaton);
// The soundness check of the loaders: a state array that fails it is
// reported on stderr, naming the slot's file; sets `cancelled`, gives true.
bool refuse_unsound(const name_slot& slot, const state_array& states);

// Kind check for procedures that show, list or export a file: an initial
// word of -1 (control data) writes "This is a DAT file." and the extra line
// when it is not empty, then return_prompt; sets `cancelled`, gives true.
bool refuse_control_data(int32_t initial_word, const std::string& extra_line);

// --- The MAKEIT log ---------------------------------------------------------

std::string makeit_path();
// "  (%ld,%ld)": state count and total transitions.
std::string counts_text(const state_array& states);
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
// The temporary file the long records pass through (created anew each time).
std::string temp_record_file();
// Appends the temporary file to MAKEIT.TXT wrapping lines after column 74
// with `indent` blanks, then removes it. Gives 1 when appended, else 0.
int temp_record_path(int indent);
// Create / ACreate record of an automaton just filed (no timing note).
void create_record(const std::string& name, const tds& automaton);
void create_record(const std::string& name, const ads& automaton);

// --- Finishing a procedure ---------------------------------------------------

// end_of_processing; unless mem_error, write the result under the slot's
// name with the automaton's initial word; take the end time; then either the
// out-of-memory report, or (unless cancelled) the record `text` followed by
// the counts of the result, the timing note indented by the result name
// length plus 3 and return_prompt. A failed write sets `cancelled` and shows
// return_prompt, so no record claims a file that is not there.
void finish_tds(const name_slot& result, const tds& automaton, const std::string& text);
void finish_ads(const name_slot& result, const ads& automaton, const std::string& text);
// For procedures that write their own result: take the end time, then the
// out-of-memory report or (unless cancelled) the complete record `text`
// (counts included), direct or through the temporary file, then the
// operation's result lines (when given) and return_prompt.
void finish_procedure(const std::string& text, int indent, bool long_record = false,
                      const std::function<void()>& show_results = {});

// Writes the automaton under the slot's name with `code` as its initial word.
// A failed write (the writer has said why on stderr; a record would claim a
// missing file) shows the out-of-memory report, when the writer ran out of
// memory, or return_prompt, sets `cancelled` and gives false.
bool write_result(const name_slot& result, const tds& automaton, int32_t code);
bool write_result(const name_slot& result, const ads& automaton, int32_t code);
// For procedures that make their record themselves: end_of_processing, then,
// unless mem_error, write the result under the slot's name with the
// automaton's initial word. False after a failed write.
bool write_tds_result(const name_slot& result, const tds& automaton);

// --- Checks shared by several procedures ------------------------------------

// A run refused after start_processing: the note removed, the lines under
// the dialog, return_prompt, and `cancelled` set.
void processing_refusal(const std::vector<std::string>& lines);
// Refusal of two operands whose forcible events disagree ("TDS" or "ADS").
void forcible_refusal(const char* kind);

// The nondeterminism question and listing of Create and Edit. Esc sets
// cancel_flag; `wait_at_end` adds the "Press <Enter> to continue" wait.
void check_nondeterminism(int& cancel_flag, const state_array& states, const std::string& name,
                          bool wait_at_end);
// Nondeterministic transitions (runs of one event in a state) as triples.
triple_list nondeterministic_transitions(const state_array& states);
// 1 when label 0 (tick) occurs on any transition.
int has_tick(const state_array& states);
// The message of the hierarchy procedures for an operand with ticks; then
// return_prompt; sets `cancelled`.
void tick_refusal();
