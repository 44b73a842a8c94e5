// Procedure frame: the course every procedure runs, written once.
//
// A procedure has two halves. Its dialog asks every name, list and option and
// gathers the answers into a plain request; its run loads the operands,
// computes, writes the result and the record from the request alone and
// never asks a question. run_procedure owns the course: it gives the run a
// fresh state (run_state), runs the dialog, hands a completed request to the run and,
// whichever way either ends (Esc, refusal, failed write, success, or an
// allocation failure thrown out of it), shows a pending out-of-memory report
// and closes with the "Freeing memory" note. A procedure that exists in both
// forms is one dialog and one run given the form (shell/forms.h):
//
//   struct unary_request { name_slot operand, result; };
//   template <class A> bool trim_dialog(const automaton_form<A>& form, unary_request& r) {
//     title_screen("TRIM", "DES2 = TRIM (DES1)");
//     return ask_operand(r.operand, form, ...) && ask_result(r.result, form, ...);
//   }
//   template <class A> void run_trim(const automaton_form<A>& form, const unary_request& r) {
//     start_processing();
//     A automaton;
//     if (!load_operand(r.operand, form, automaton)) return;
//     trim(automaton);
//     finish(r.result, automaton, record_text(r.result, record_name(form, "Trim"), {&r.operand}));
//   }
//
// The run's `cancelled` (in run_state) is set by every failed step, so a
// cancelled procedure writes nothing, appends no record and shows no return
// prompt.
#pragma once

#include "shell/shell_only.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ops/explain.h"
#include "shell/console.h"
#include "shell/forms.h"
#include "shell/makeit.h"
#include "shell/names.h"
#include "store/model.h"
#include "store/progress.h"

// How the last procedure's run ended beyond `cancelled`, for the command
// line's exit status: the frame notes each way of failing where it happens.
enum class run_outcome { done, refused, out_of_memory, too_large, not_written, stopped };
run_outcome last_outcome();
// A file the last procedure wrote: an automaton with its counts, or
// another file (control data, a listing) by its name.
struct filed_result {
  std::string name;
  long states, transitions;
  bool automaton;
};
const std::vector<filed_result>& filed_results();
// A result counted but not filed, too large for a file: its line as its
// record would read, and its exact counts in decimal (beyond any long).
struct counted_result {
  std::string name, line, states, transitions;
};
const std::vector<counted_result>& counted_results();
void note_counted(const counted_result& result);

// Everything one run keeps. run_procedure makes a fresh one current for the
// length of the run, so no run inherits the last one's refusal, files or
// notes; once the run has ended, whichever way, it stays current as the
// last run's account (the command line's status and lines, the next menu's
// note) until the next run begins.
struct run_state {
  // 0 once a name has been accepted; 1 after Esc, an unreadable or unsound
  // operand, a file of the wrong kind or a refusal by the operation.
  int cancelled = 0;
  // The first way of failing noted, for last_outcome.
  run_outcome outcome = run_outcome::done;
  // The automata and other files written, for the closing screen.
  std::vector<filed_result> filed;
  std::vector<counted_result> counted;
  // Said under an automaton filed with 0 states in place of the plain line.
  std::string empty_line;
  std::vector<std::pair<std::string, std::string>> cut;  // see cut_lines
  int verdict = -1;                                      // see noted_verdict
  std::vector<std::string> notes;                        // see add_command_note
  // Said under "Computation stopped." when the procedure has more to tell.
  std::string stop_line;
  // Shown once by the next menu drawn: the word of a procedure that ends
  // without a prompt.
  std::string menu_note;
  // The sink handed to the core while the run lasts; start_processing sets
  // its listener, end_of_processing clears it.
  progress_sink progress;
  std::chrono::steady_clock::time_point processing_since, progress_shown;
};
// The state of the run in progress or, between runs, of the last one.
run_state& current_run();

// A stop asked from outside the dialog (a signal while a command runs): the
// next progress point ends the computation as "y" to the stop question does,
// and no result or record is written after it. Async-signal-safe.
void request_stop();
bool stop_requested();
void clear_stop_request();

// --- The course of a procedure ----------------------------------------------

// Runs one procedure's course inside the frame (see above), in a fresh
// run_state, so no run inherits the last one's refusal.
void run_procedure(const std::function<void()>& course);
// A step the run can do without (an explanation): running out of memory
// inside it ends the step, not the run, and gives false. The frame's other
// catch is run_procedure's.
bool optional_step(const std::function<void()>& step);

// How long a computation runs before its progress shows, and how often the
// line is renewed then (and a key looked for); tests shorten both.
void set_progress_timing(std::chrono::milliseconds delay, std::chrono::milliseconds interval);

// The two halves: the run is called only when the dialog completed the
// request. Tests and scripts hand a request to run_request instead.
template <class Request>
void run_procedure(const std::function<bool(Request&)>& dialog,
                   const std::function<void(const Request&)>& run) {
  run_procedure([&] {
    Request request;
    if (dialog(request)) run(request);
  });
}
template <class Request>
void run_request(const std::function<void(const Request&)>& run, const Request& request) {
  run_procedure([&] { run(request); });
}

void title_screen(const std::string& title, const std::string& usage);
// "Processing:  Please wait..." on row 23 and the start time; the row under
// the last prompt is remembered, for the messages of the run.
void start_processing();
// Puts the cursor on the row remembered by start_processing, after one
// empty line.
void message_line();
void end_of_processing();   // removes the note
// "%s has been filed as %s%s%s" at row 20, then return_prompt; when the
// Create record was not `logged`, the log's failure under it; `with_size`:
// the size of the automaton filed on the row above.
void filed_as_note(const std::string& shown_name, const std::string& file_name,
                   const std::string& extension, bool logged = true, bool with_size = false);

// --- Name prompts -----------------------------------------------------------

// Name prompts storing their outcome in `cancelled`; true when accepted.
bool ask_operand(name_slot& slot, const std::string& extension, const std::string& prompt);
bool ask_result(name_slot& slot, const std::string& extension, const std::string& prompt);
template <class A>
bool ask_operand(name_slot& slot, const automaton_form<A>& form, const std::string& prompt) {
  return ask_operand(slot, form.extension, prompt);
}
template <class A>
bool ask_result(name_slot& slot, const automaton_form<A>& form, const std::string& prompt) {
  return ask_result(slot, form.extension, prompt);
}
// `question` ("Assign new name to G?   (*y/n)   "): n or N keeps the
// operand's name for the result, which then replaces the operand; any other
// key asks the result's name with `prompt`; Esc cancels.
bool ask_result_or_same(const std::string& question, const name_slot& operand, name_slot& result,
                        const std::string& extension, const std::string& prompt);
// The slot a prompt would fill for `name`: what a request made without
// keys names.
name_slot slot_for(const std::string& name, const std::string& extension);
// user_dir + name without its extension: what the readers and writers take.
std::string slot_base(const name_slot& slot);

// --- Operands ---------------------------------------------------------------

// The soundness check of the loaders: a state array whose transitions leave
// it is reported on stderr, naming the slot's file; sets `cancelled`, gives true.
bool refuse_unsound(const name_slot& slot, const state_array& states);

// Reads the operand of the slot in its form, as stored. A file that cannot
// be read (the reader has said why) or that is unsound sets `cancelled` and
// gives false. For the procedures that show, list or export a file.
template <class A>
bool read_operand(const name_slot& slot, const automaton_form<A>& form, A& automaton) {
  int32_t code = form.code;
  if (!form.read(automaton, code, slot_base(slot))) {
    current_run().cancelled = 1;
    return false;
  }
  automaton.initial = code;
  return !refuse_unsound(slot, automaton.states);
}

// The refusal of control data where an automaton is wanted: "This is a DAT
// file." under the dialog, return_prompt, `cancelled` set.
void refuse_control_data_operand();

// read_operand for the procedures that compute an automaton: control data
// under an automaton's name are refused, since a result carrying their
// initial word would be written as a .DAT over another file.
template <class A>
bool load_operand(const name_slot& slot, const automaton_form<A>& form, A& automaton) {
  if (!read_operand(slot, form, automaton)) return false;
  if (form.code == -1 || automaton.initial != -1) return true;
  refuse_control_data_operand();
  return false;
}

// Kind check for procedures that show, list or export a file: an initial
// word of -1 (control data) writes "This is a DAT file." and the extra line
// when it is not empty, then return_prompt; sets `cancelled`, gives true.
bool refuse_control_data(int32_t initial_word, const std::string& extra_line);

// What a binary operand's file holds, told from its head before the dialog
// asks more; a file that cannot be read that far is left to the run, whose
// reader says why.
enum class file_kind { automaton, control_data, unreadable };
file_kind file_kind_of(const name_slot& operand);
// The refusal of a file of the other kind in a dialog: the lines on a fresh
// screen, return_prompt, `cancelled` set.
void refuse_file_kind(const std::vector<std::string>& lines);

// --- Results and records ------------------------------------------------------

// "R = Name(A,B)": the usual record text of a procedure.
std::string record_text(const name_slot& result, const std::string& operation,
                        std::initializer_list<const name_slot*> operands);

// Writes the automaton under the slot's name in its form with `code` as its
// initial word. A failed write (the writer has said why on stderr; a record
// would claim a missing file) sets `cancelled` and, unless the writer ran
// out of memory (reported by the frame), shows return_prompt; gives false.
bool result_written(const name_slot& result, long size);
// The write, with the reason of a failure found afresh: result_written of
// what `write` gives.
bool write_checked(const name_slot& result, const std::function<long()>& write);
// "%s was not filed: %s." (the name and the system's reason of the failed
// write) under the dialog, whole: the failure is the last word of the run.
void not_filed(const std::string& name);
// The same for a listing or an export, named as a file ("R0.PSS"): "%s was
// not written: %s."; the text alone for a procedure that ends without a
// prompt (note_for_menu).
void not_written(const std::string& file);
std::string not_written_text(const std::string& file);
// The file name of a slot with its extension ("R0.PSS").
std::string file_name_of(const name_slot& slot);
// "MAKEIT.TXT cannot be written (%s): the record of %s was not logged."
// under what is shown (the log's failure, what the record is about).
void record_not_logged(const std::string& record);
// The same for several records of a run: the first one named, the others
// counted ("the records of %s and %d more were not logged.").
void records_not_logged(const std::string& first_record, int more);
// A result with more states than a transition can name cannot be filed: the
// dialog says so (name, state count, limit) under the last prompt, then
// return_prompt; `cancelled` is set, nothing is written, the old file stays.
bool result_fits(const name_slot& result, const state_array& states);
constexpr long most_file_states = static_cast<long>(max_tran_state) + 1;
// The same report for a result whose construction stopped once it passed
// the limit, its size unknown: "has more than" the limit.
void result_too_large(const name_slot& result);
// The same report for a result counted but not built: its exact counts (as
// decimal text, beyond any machine word).
void result_too_large(const name_slot& result, const std::string& states, const std::string& transitions);
// An automaton filed (not control data) is named with its counts on the
// closing screen by finish_record; any other file written ("C.DAT") by its
// name, "%s written.".
void note_filed(const name_slot& result, const state_array& states);
void note_written(const std::string& file);
// The closing lines of what was noted, under the cursor, down to
// `last_row`: the entries that do not fit are counted on it ("... and %d
// more").
void show_sizes(int last_row);
// A line for the next menu drawn, once: what a procedure that ends without
// a prompt has to say. take_menu_note gives it and forgets it.
void note_for_menu(const std::string& line);
std::string take_menu_note();
template <class A>
bool write_result(const name_slot& result, const A& automaton, int32_t code) {
  if (!result_fits(result, automaton.states)) return false;
  if (!write_checked(result, [&] { return form_of(automaton).write(automaton, code, slot_base(result)); }))
    return false;
  if (code != -1)
    note_filed(result, automaton.states);
  else
    note_written(bare_name(result.name) + ".DAT");  // control data go to a .DAT
  return true;
}
// The write of one automaton among many that a run files without a dialog
// each (FD option 2): write_result's size check and stop, its failures
// noted for the run's outcome but not shown. Gives "" when the automaton
// was filed, else why not ("too large", or the system's reason), for the
// caller's list of failures.
std::string listed_write_checked(long states, const std::function<long()>& write);
template <class A>
std::string write_listed_result(const name_slot& result, const A& automaton, int32_t code) {
  const std::string failure = listed_write_checked(static_cast<long>(automaton.states.size()), [&] {
    return form_of(automaton).write(automaton, code, slot_base(result));
  });
  if (failure.empty()) note_filed(result, automaton.states);
  return failure;
}
// The line the closing screen shows under an automaton filed with 0 states,
// in place of the plain one, for this procedure.
void explain_empty_result(const std::string& line);
// The line shown under "Computation stopped." when this procedure is
// stopped, saying what was kept.
void explain_stop(const std::string& line);

// An explanation line at the cursor: `text`, then the event string, cut at
// a label with "..." where the row ends. The command line prints the whole
// line in place of the cut one (see cut_lines).
void put_string_line(const std::string& text, const std::vector<uint16_t>& events);
// The lines of this run cut on the screen: as shown, and whole.
const std::vector<std::pair<std::string, std::string>>& cut_lines();
// Lines a command adds after its run (an explanation asked for), which the
// command line prints after the closing screen's; cleared as a run begins.
void add_command_note(const std::string& line);
std::vector<std::string> take_command_notes();  // and forgets them
// A verdict that the run gives without a record, for the command line's
// status: -1 none noted, 0 false, 1 true.
void note_verdict(bool holds);
int noted_verdict();

// end_of_processing, then, unless `cancelled`, the result written
// with the automaton's initial word. False after a failed write.
template <class A>
bool write_processed(const name_slot& result, const A& automaton) {
  end_of_processing();
  if (current_run().cancelled) return true;
  return write_result(result, automaton, automaton.initial);
}

// The record and return prompt after the result is written: take the end
// time; unless `cancelled`, the complete record `text` (counts
// included), direct or wrapped as a long record, then the operation's
// result lines (when given), the size of each automaton filed and
// return_prompt.
void finish_record(const std::string& text, int indent, bool long_record = false,
                   const std::function<void()>& show_results = {});

// The usual ending: write the result, then the record `text` followed by the
// result's counts, the timing note indented by the result name length plus 3,
// and return_prompt.
template <class A>
void finish(const name_slot& result, const A& automaton, const std::string& text) {
  if (write_processed(result, automaton))
    finish_record(text + counts_text(automaton.states), record_indent(result));
}

// --- Refusals -----------------------------------------------------------------

// A run refused after start_processing: the note removed, the lines under
// the dialog, return_prompt, and `cancelled` set.
void processing_refusal(const std::vector<std::string>& lines);
// Refusal of two operands whose forcible events disagree ("TDS" or "ADS").
void forcible_refusal(const char* kind);
// The same, followed by a line for each operand naming the labels forcible
// in it and not in the other.
void forcible_refusal(const char* kind, const std::string& first_name, const std::string& second_name,
                      const forcible_clash& clash);
template <class A>
void forcible_refusal(const char* kind, const name_slot& first_name, const A& first, const name_slot& second_name,
                      const A& second) {
  forcible_refusal(kind, first_name.name, second_name.name, forcible_differences(first, second));
}
// The procedures whose results are only sound for deterministic operands
// (a state with two transitions under one label) refuse any other: the
// first such state and label named, nothing written. True when refused.
bool refuse_nondeterministic(std::initializer_list<std::pair<const name_slot*, const state_array*>> operands);
