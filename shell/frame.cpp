// Procedure frame: the course of a procedure, operands, results, refusals.
#include "shell/frame.h"

#include "ops/explain.h"
#include "store/messages.h"

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "store/io_desff.h"
#include "store/progress.h"

namespace {

// The state of the run in progress, and the last run's account between runs.
run_state* running = nullptr;
run_state last_run;

// A stop asked by a signal: the process's, not a run's (the command line
// clears it).
volatile sig_atomic_t stop_asked = 0;

// The first failure of a run is the one it reports.
void note_outcome(run_outcome failure) {
  run_outcome& outcome = current_run().outcome;
  if (outcome == run_outcome::done) outcome = failure;
}

// Row under the last prompt, kept while the processing note holds the cursor.
// Not the run's: a run that shows a message without processing (a failed
// write of Interchange) places it by the last row kept.
int dialog_row = 0;
// Two message lines still fit above the legend rows 22 and 23.
constexpr int last_message_row = 20;

// Live progress on the note's row once a computation has run this long,
// updated at most this often.
std::chrono::steady_clock::duration progress_delay = std::chrono::seconds(1);
std::chrono::steady_clock::duration progress_interval = std::chrono::milliseconds(250);

std::string with_separators(uint64_t count) {
  std::string digits = std::to_string(count), text;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) text += ',';
    text += digits[k];
  }
  return text;
}

void put_progress_line(const progress_point& point) {
  set_cursor(1, 24);
  clear_to_eol();
  put_text("Processing:  Please wait...  ");
  if (point.operation != nullptr) put_format("%s: ", point.operation);
  const std::string count = with_separators(point.count);
  put_format(point.phase, count.c_str());
}

// Esc at a terminal while the line shows asks whether to stop; yes ends the
// computation here, through the core, to run_procedure.
void offer_stop(const progress_point& point) {
  if (poll_key() != key_esc) return;
  set_cursor(1, 24);
  clear_to_eol();
  put_text("Stop the computation? (y/*n)  ");
  const int key = read_key();
  if (key == 'y' || key == 'Y') throw computation_stopped();
  put_progress_line(point);
}

void show_progress(const progress_point& point) {
  if (stop_asked) throw computation_stopped();
  run_state& run = current_run();
  const auto now = std::chrono::steady_clock::now();
  if (now - run.processing_since < progress_delay || now - run.progress_shown < progress_interval) return;
  run.progress_shown = now;
  const int row = cursor_row(), column = cursor_column();
  put_progress_line(point);
  offer_stop(point);
  set_cursor(column + 1, row + 1);
  refresh_screen();
  run.progress_shown = std::chrono::steady_clock::now();
}

}  // namespace

void show_sizes(int last_row) {
  const std::vector<filed_result>& filed = current_run().filed;
  for (std::size_t i = 0; i < filed.size(); ++i) {
    if (cursor_row() > last_row) set_cursor(1, last_row + 1);
    const filed_result& r = filed[i];
    const int rows = r.automaton && r.states == 0 ? 2 : 1;
    // What does not fit above the last row is counted on it.
    const std::size_t left = filed.size() - i;
    if (left > 1 && cursor_row() + rows > last_row) {
      put_format("... and %d more", static_cast<int>(left));
      new_line();
      return;
    }
    if (!r.automaton) {
      put_format("%s written.", r.name.c_str());
      new_line();
      continue;
    }
    put_format("%s has %ld states and %ld transitions.", r.name.c_str(), r.states, r.transitions);
    new_line();
    if (r.states != 0) continue;
    const std::string& empty_line = current_run().empty_line;
    if (empty_line.empty())
      put_format("%s is empty: no state is left.", r.name.c_str());
    else
      put_text(empty_line);
    new_line();
  }
}

namespace {

void free_memory_note() {
  clear_row(22);
  clear_row(23);
  set_cursor(1, 24);
  put_text("Freeing memory:  Please wait...");
}

}  // namespace

// --- The course of a procedure ----------------------------------------------

run_state& current_run() { return running != nullptr ? *running : last_run; }

run_outcome last_outcome() {
  const run_state& run = current_run();
  if (run.outcome == run_outcome::done && run.cancelled) return run_outcome::refused;
  return run.outcome;
}
const std::vector<filed_result>& filed_results() { return current_run().filed; }
const std::vector<counted_result>& counted_results() { return current_run().counted; }
void note_counted(const counted_result& result) { current_run().counted.push_back(result); }

void request_stop() { stop_asked = 1; }
bool stop_requested() { return stop_asked != 0; }
void clear_stop_request() { stop_asked = 0; }

namespace {

// Makes a run's state current while it lives; whichever way the run ends,
// even by an exception the frame lets pass (the end of a command's input),
// the state is then kept as the last run's account.
struct current_run_scope {
  run_state& state;
  run_state* outer;
  explicit current_run_scope(run_state& run) : state(run), outer(running) { running = &run; }
  ~current_run_scope() {
    running = outer;
    last_run = std::move(state);
  }
  current_run_scope(const current_run_scope&) = delete;
  current_run_scope& operator=(const current_run_scope&) = delete;
};

}  // namespace

void run_procedure(const std::function<void()>& course) {
  run_state state;
  const current_run_scope current(state);
  // The core reports to this run's sink, and to no other once the run ends.
  const progress_scope progress(state.progress);
  // The one place an allocation failure or a stop lands: whatever the
  // procedure held is released by the time it arrives here, and nothing was
  // written.
  bool out_of_memory = false, stopped = false;
  try {
    course();
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  } catch (const computation_stopped&) {
    stopped = true;
  }
  state.progress.listener = nullptr;
  if (out_of_memory) note_outcome(run_outcome::out_of_memory);
  if (stopped) note_outcome(run_outcome::stopped);
  if (out_of_memory) {
    memory_note();
    return_prompt();
  }
  if (stopped) {
    state.cancelled = 1;
    end_of_processing();
    message_line();
    put_text("Computation stopped.");
    if (!state.stop_line.empty()) {
      new_line();
      put_text(state.stop_line);
    }
    return_prompt();
  }
  free_memory_note();
}

bool optional_step(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void set_progress_timing(std::chrono::milliseconds delay, std::chrono::milliseconds interval) {
  progress_delay = delay;
  progress_interval = interval;
}

void title_screen(const std::string& title, const std::string& usage) {
  clear_screen();
  put_text(title);
  new_line();
  new_line();
  put_text(usage);
  new_line();
  new_line();
}

void start_processing() {
  dialog_row = cursor_row();
  clear_row(22);
  clear_row(23);
  set_cursor(1, 24);
  put_text("Processing:  Please wait...");
  take_start_time();
  run_state& run = current_run();
  run.processing_since = std::chrono::steady_clock::now();
  run.progress_shown = run.processing_since;
  run.progress.listener = show_progress;
}

void message_line() { set_cursor(1, std::min(dialog_row + 1, last_message_row) + 1); }

void end_of_processing() {
  current_run().progress.listener = nullptr;
  set_cursor(1, 24);
  clear_to_eol();
}

void filed_as_note(const std::string& shown_name, const std::string& file_name,
                   const std::string& extension, bool logged, bool with_size) {
  clear_row(19);
  clear_row(20);
  clear_row(21);
  const std::vector<filed_result>& filed = current_run().filed;
  if (with_size && !filed.empty()) {
    // Above the note, whose place is fixed; an empty result takes two rows.
    const int rows = filed.back().automaton && filed.back().states == 0 ? 2 : 1;
    if (rows == 2) clear_row(18);
    set_cursor(1, 20 - rows + 1);
    show_sizes(20 - 1);
  }
  set_cursor(1, 21);
  put_format("%s has been filed as %s%s%s", shown_name.c_str(), user_dir.c_str(),
             file_name.c_str(), extension.c_str());
  if (!logged) record_not_logged(file_name + " = Create");
  return_prompt();
}

// --- Name prompts -----------------------------------------------------------

bool ask_operand(name_slot& slot, const std::string& extension, const std::string& prompt) {
  current_run().cancelled = ask_file_name(slot.path, extension, prompt, slot.name, name_mode::existing);
  return current_run().cancelled == 0;
}

bool ask_result(name_slot& slot, const std::string& extension, const std::string& prompt) {
  current_run().cancelled = ask_file_name(slot.path, extension, prompt, slot.name, name_mode::new_file);
  return current_run().cancelled == 0;
}

bool ask_result_or_same(const std::string& question, const name_slot& operand, name_slot& result,
                        const std::string& extension, const std::string& prompt) {
  put_text(question);
  int key = read_answer_key();
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  if (key == 'n' || key == 'N') {
    result = operand;
    return true;
  }
  return ask_result(result, extension, prompt);
}

name_slot slot_for(const std::string& name, const std::string& extension) {
  return name_slot{name, file_path(name, extension)};
}

std::string slot_base(const name_slot& slot) { return file_path(slot.name, ""); }

// --- Operands ---------------------------------------------------------------

// An operand whose transitions leave the state array would make every
// computation on it read outside the array; it is refused before any use.
bool refuse_unsound(const name_slot& slot, const state_array& states) {
  if (operand_is_sound(states)) return false;
  file_message("Corrupted DES file: %s\n", slot.path.c_str());
  current_run().cancelled = 1;
  return true;
}

bool refuse_control_data(int32_t initial_word, const std::string& extra_line) {
  if (initial_word != -1) return false;
  put_text("This is a DAT file.");
  if (!extra_line.empty()) {
    new_line();
    put_text(extra_line);
  }
  return_prompt();
  current_run().cancelled = 1;
  return true;
}

file_kind file_kind_of(const name_slot& operand) {
  int32_t word = 0;
  if (!peek_initial_word(operand.path, word)) return file_kind::unreadable;
  return word == -1 ? file_kind::control_data : file_kind::automaton;
}

void refuse_file_kind(const std::vector<std::string>& lines) {
  clear_screen();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) new_line();
    put_text(lines[i]);
  }
  return_prompt();
  current_run().cancelled = 1;
}

void refuse_control_data_operand() { processing_refusal({"This is a DAT file."}); }

// --- Results and records ------------------------------------------------------

std::string record_text(const name_slot& result, const std::string& operation,
                        std::initializer_list<const name_slot*> operands) {
  std::vector<std::string> names;
  names.reserve(operands.size());
  for (const name_slot* operand : operands) names.push_back(operand->name);
  return record_end(record_head(result.name, operation, names));
}

// A writer that ran out of memory leaves the report to the frame.
bool result_written(const name_slot& result, long size) {
  if (size != 0) return true;
  current_run().cancelled = 1;
  note_outcome(run_outcome::not_written);
  not_filed(result.name);
  return_prompt();
  return false;
}

void note_filed(const name_slot& result, const state_array& states) {
  current_run().filed.push_back(
      filed_result{result.name, static_cast<long>(states.size()), count_transitions(states), true});
}

void explain_empty_result(const std::string& line) { current_run().empty_line = line; }

void put_string_line(const std::string& text, const std::vector<uint16_t>& events) {
  const std::string whole = text + (events.empty() ? "(the empty string)" : string_text(events));
  const std::size_t room = static_cast<std::size_t>(std::max(0, screen_cols - 1 - cursor_column()));
  std::string shown = whole;
  if (whole.size() > room) {
    shown = text + string_text(events, room > text.size() + 3 ? room - text.size() : 3);
    if (shown.size() > room) shown = shown.substr(0, room);
    current_run().cut.emplace_back(shown, whole);
  }
  put_text(shown);
}

const std::vector<std::pair<std::string, std::string>>& cut_lines() { return current_run().cut; }

void add_command_note(const std::string& line) { current_run().notes.push_back(line); }
std::vector<std::string> take_command_notes() { return std::exchange(current_run().notes, {}); }

void note_verdict(bool holds) { current_run().verdict = holds ? 1 : 0; }
int noted_verdict() { return current_run().verdict; }

void explain_stop(const std::string& line) { current_run().stop_line = line; }

void note_written(const std::string& file) { current_run().filed.push_back(filed_result{file, 0, 0, false}); }

std::string file_name_of(const name_slot& slot) { return slot.path.substr(slot.path.rfind('/') + 1); }

void note_for_menu(const std::string& line) { current_run().menu_note = line; }

std::string take_menu_note() {
  std::string note;
  note.swap(current_run().menu_note);
  return note;
}

bool write_checked(const name_slot& result, const std::function<long()>& write) {
  // A stop asked after the computation still keeps the result off the disk.
  if (stop_asked) throw computation_stopped();
  clear_file_error();
  return result_written(result, write());
}

namespace {

// A message that may be longer than a row, broken between words and kept
// whole: the rows under the cursor hold the rest.
void put_message(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t room = static_cast<std::size_t>(screen_cols - 1 - cursor_column());
    std::size_t end = std::min(text.size(), start + room);
    if (end < text.size()) {
      const std::size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > start) end = blank;
    }
    put_text(text.substr(start, end - start));
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
    if (start < text.size()) new_line();
  }
}

// What a record is about: its result's name, or for a verdict ("true =
// Isomorph(B,A)...") the check and its operands.
std::string record_subject(const std::string& record) {
  const std::size_t equals = record.find(" = ");
  if (equals == std::string::npos) return record.substr(0, record.find('('));
  const std::string result = record.substr(0, equals);
  if (result != "true" && result != "false") return result;
  const std::size_t close = record.find(')', equals);
  return record.substr(equals + 3, close == std::string::npos ? std::string::npos : close - equals - 2);
}

// Why the last file was not written, as the system words it.
std::string write_failure_reason() {
  const int error = last_file_error();
  return error != 0 ? std::strerror(error) : "the file could not be written";
}

}  // namespace

void not_filed(const std::string& name) {
  message_line();
  put_message(name + " was not filed: " + write_failure_reason() + ".");
}

std::string not_written_text(const std::string& file) {
  return file + " was not written: " + write_failure_reason() + ".";
}

void not_written(const std::string& file) {
  message_line();
  put_message(not_written_text(file));
}

std::string listed_write_checked(long states, const std::function<long()>& write) {
  if (stop_asked) throw computation_stopped();
  if (states > most_file_states) {
    note_outcome(run_outcome::too_large);
    return "too large";
  }
  clear_file_error();
  if (write() != 0) return "";
  note_outcome(run_outcome::not_written);
  return write_failure_reason();
}

void record_not_logged(const std::string& record) { records_not_logged(record, 0); }

void records_not_logged(const std::string& first_record, int more) {
  note_outcome(run_outcome::not_written);
  // Under the dialog when the run showed nothing (the cursor is still on the
  // processing row), else under what it showed.
  if (cursor_row() >= 22)
    message_line();
  else if (cursor_column() > 0)
    new_line();
  const std::string what = more == 0 ? "the record of " + record_subject(first_record) + " was"
                                     : "the records of " + record_subject(first_record) + " and " +
                                           std::to_string(more) + " more were";
  put_message("MAKEIT.TXT cannot be written (" + log_failure_reason() + "): " + what + " not logged.");
}

namespace {

void oversized_result(const name_slot& result, const char* format, long states) {
  note_outcome(run_outcome::too_large);
  message_line();
  put_format(format, result.name.c_str(), states, most_file_states);
  new_line();
  put_format("%s was not filed.", result.name.c_str());
  return_prompt();
  current_run().cancelled = 1;
}

}  // namespace

bool result_fits(const name_slot& result, const state_array& states) {
  if (static_cast<long>(states.size()) <= most_file_states) return true;
  oversized_result(result, "%s has %ld states; a file holds at most %ld.", static_cast<long>(states.size()));
  return false;
}

void result_too_large(const name_slot& result) {
  end_of_processing();
  oversized_result(result, "%s has more than %ld states; a file holds at most %ld.", most_file_states);
}

void result_too_large(const name_slot& result, const std::string& states, const std::string& transitions) {
  end_of_processing();
  note_outcome(run_outcome::too_large);
  message_line();
  put_message(result.name + " has " + states + " states and " + transitions +
              " transitions; a file holds at most " + std::to_string(most_file_states) + " states.");
  new_line();
  put_format("%s was not filed.", result.name.c_str());
  return_prompt();
  current_run().cancelled = 1;
}

void finish_record(const std::string& text, int indent, bool long_record,
                   const std::function<void()>& show_results) {
  take_end_time();
  if (current_run().cancelled) return;
  const bool logged = long_record ? append_long_record(text, indent) : append_record(text, indent);
  if (show_results) {
    show_results();
    new_line();
  } else {
    message_line();
  }
  show_sizes(last_message_row);
  if (!logged) record_not_logged(text);
  return_prompt();
}

// --- Refusals -----------------------------------------------------------------

void processing_refusal(const std::vector<std::string>& lines) {
  end_of_processing();
  message_line();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) new_line();
    put_message(lines[i]);  // a long line breaks between words
  }
  return_prompt();
  current_run().cancelled = 1;
}

bool refuse_nondeterministic(std::initializer_list<std::pair<const name_slot*, const state_array*>> operands) {
  for (const auto& [slot, states] : operands) {
    long state = 0;
    int event = 0;
    if (!find_nondeterminism(*states, state, event)) continue;
    char line[160];
    std::snprintf(line, sizeof line,
                  "%s is nondeterministic at state %ld, event %d: this procedure needs deterministic automata.",
                  slot->name.c_str(), state, event);
    processing_refusal({line});
    return true;
  }
  return false;
}

void forcible_refusal(const char* kind) { forcible_refusal(kind, "", "", forcible_clash{}); }

void forcible_refusal(const char* kind, const std::string& first_name, const std::string& second_name,
                      const forcible_clash& clash) {
  std::vector<std::string> lines = {std::string("The forcible events of both ") + kind + " are not consistent !",
                                    "Please resolve !"};
  auto name_labels = [&](const event_list& labels, const std::string& in, const std::string& not_in) {
    if (labels.empty()) return;
    std::string line = "Forcible in " + in + " and not in " + not_in + ":";
    for (std::size_t k = 0; k < labels.size(); ++k) line += (k ? ", " : " ") + std::to_string(labels[k]);
    lines.push_back(line + ".");
  };
  name_labels(clash.first_only, first_name, second_name);
  name_labels(clash.second_only, second_name, first_name);
  processing_refusal(lines);
}
