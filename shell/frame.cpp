// Procedure frame: notes, operand loading, the MAKEIT log and shared checks.
#include "shell/frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "shell/config.h"
#include "shell/console.h"
#include "store/io_desff.h"

int cancelled = 0;

namespace {

std::time_t start_time = 0;
std::time_t end_time = 0;

// Row under the last prompt, kept while the processing note holds the cursor.
int dialog_row = 0;
// Two message lines still fit above the legend rows 22 and 23.
constexpr int last_message_row = 20;

// A record line never grows past this column; longer ones continue on a new
// line after the indent.
constexpr int wrap_column = 75;

// The nondeterminism listing pages before it would reach the legend rows.
constexpr int listing_last_row = 20;
constexpr int triples_per_line = 4;

void wait_for_enter() {
  while (read_key() != key_enter) {
  }
}

void at_bottom_row(const char* text) {
  set_cursor(1, 24);
  clear_to_eol();
  put_text(text);
}

// Copies `text` (up to a zero byte) to `out`, breaking every line before it
// would reach wrap_column and indenting the continuation.
void write_wrapped(std::FILE* out, const std::string& text, int indent) {
  int count = 0;
  for (char c : text) {
    if (c == '\0') break;
    ++count;
    if (c == '\n') {
      count = 0;
    } else if (count >= wrap_column) {
      std::fputc('\n', out);
      for (int i = 0; i < indent; ++i) std::fputc(' ', out);
      count = indent + 1;
    }
    std::fputc(c, out);
  }
}

std::string format_long(const char* format, long a, long b) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

std::string join_numbers(const std::string& head, const std::vector<long>& values) {
  std::string out = "," + head;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ",";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

// Marker and vocal parts shared by the Create and ACreate records.
std::string state_parts(const state_array& states) {
  std::string out;
  std::vector<long> marked;
  for (std::size_t s = 0; s < states.size(); ++s)
    if (is_marked(states[s])) marked.push_back(static_cast<long>(s));
  if (!marked.empty()) out += join_numbers("[mark ", marked);
  bool first = true;
  for (std::size_t s = 0; s < states.size(); ++s) {
    if (!is_vocal(states[s])) continue;
    out += first ? ",[voc " : ",";
    first = false;
    out += format_long("[%ld,%ld]", static_cast<long>(s), static_cast<long>(vocal_field(states[s])));
  }
  if (!first) out += "]";
  return out;
}

std::string transition_part(const state_array& states) {
  std::string out;
  bool first = true;
  char buffer[64];
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (const des_tran& t : states[s].trans) {
      out += first ? ",[tran " : ",";
      first = false;
      std::snprintf(buffer, sizeof buffer, "[%ld,%d,%ld]", static_cast<long>(s), t.event,
                    static_cast<long>(t.target));
      out += buffer;
    }
  }
  if (!first) out += "]";
  return out;
}

}  // namespace

// --- Screen notes -----------------------------------------------------------

void title_screen(const std::string& title, const std::string& usage) {
  clear_screen();
  put_text(title);
  new_line();
  new_line();
  put_text(usage);
  new_line();
  new_line();
}

void processing_note() {
  clear_row(22);
  clear_row(23);
  set_cursor(1, 24);
  put_text("Processing:  Please wait...");
  start_time = std::time(nullptr);
  end_time = start_time;
}

void start_processing() {
  dialog_row = cursor_row();
  processing_note();
}

void message_line() { set_cursor(1, std::min(dialog_row + 1, last_message_row) + 1); }

void end_of_processing() {
  set_cursor(1, 24);
  clear_to_eol();
}

void take_end_time() { end_time = std::time(nullptr); }

long elapsed_seconds() { return static_cast<long>(std::difftime(end_time, start_time)); }

void filed_as_note(const std::string& shown_name, const std::string& file_name,
                   const std::string& extension) {
  clear_row(19);
  clear_row(20);
  clear_row(21);
  set_cursor(1, 21);
  put_format("%s has been filed as %s%s%s", shown_name.c_str(), user_dir.c_str(),
             file_name.c_str(), extension.c_str());
  return_prompt();
}

bool report_memory_error() {
  if (!mem_error) return false;
  mem_error = 0;
  memory_note();
  return_prompt();
  return true;
}

void free_memory_note() {
  clear_row(22);
  clear_row(23);
  set_cursor(1, 24);
  put_text("Freeing memory:  Please wait...");
}

// --- Name prompts and operands ---------------------------------------------

bool ask_operand(name_slot& slot, const std::string& extension, const std::string& prompt) {
  cancelled = ask_file_name(slot.path, extension, prompt, slot.name, name_mode::existing);
  return cancelled == 0;
}

bool ask_result(name_slot& slot, const std::string& extension, const std::string& prompt) {
  cancelled = ask_file_name(slot.path, extension, prompt, slot.name, name_mode::new_file);
  return cancelled == 0;
}

std::string slot_base(const name_slot& slot) { return file_path(slot.name, ""); }

// An operand whose transitions leave the state array would make every
// computation on it read outside the array; it is refused before any use.
bool refuse_unsound(const name_slot& slot, const state_array& states) {
  if (operand_is_sound(states)) return false;
  std::fprintf(stderr, "Corrupted DES file: %s\n", slot.path.c_str());
  cancelled = 1;
  return true;
}

namespace {

template <typename Automaton, typename Reader>
bool load_operand(const name_slot& slot, Automaton& automaton, Reader read) {
  int32_t code = 0;
  if (!read(automaton, code, slot_base(slot))) {
    cancelled = 1;
    report_memory_error();  // a refused state array must not fail the next procedure
    return false;
  }
  automaton.initial = code;
  return !refuse_unsound(slot, automaton.states);
}

}  // namespace

bool load_tds_operand(const name_slot& slot, tds& automaton) {
  return load_operand(slot, automaton, read_tds);
}

bool load_ads_operand(const name_slot& slot, ads& automaton) {
  return load_operand(slot, automaton, read_ads);
}

bool refuse_control_data(int32_t initial_word, const std::string& extra_line) {
  if (initial_word != -1) return false;
  put_text("This is a DAT file.");
  if (!extra_line.empty()) {
    new_line();
    put_text(extra_line);
  }
  return_prompt();
  cancelled = 1;
  return true;
}

// --- The MAKEIT log ---------------------------------------------------------

std::string makeit_path() { return user_dir + "MAKEIT.TXT"; }

std::string counts_text(const state_array& states) {
  return format_long("  (%ld,%ld)", static_cast<long>(states.size()), count_transitions(states));
}

int record_indent(const name_slot& result) { return static_cast<int>(result.name.size()) + 3; }

namespace {

std::string timing_text(int indent) {
  if (!clock_mode) return "";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%6.0f sec", std::difftime(end_time, start_time));
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // "literal" + std::string temporaries.
  std::string text = "\n";
  text.append(static_cast<std::size_t>(indent), ' ');
  text += "Computing time = ";
  text += seconds;
  return text;
}

// The log line wrapping of long records; false when MAKEIT.TXT cannot be opened.
bool append_wrapped(const std::string& text, int indent) {
  std::FILE* log = std::fopen(makeit_path().c_str(), "a");
  if (log == nullptr) return false;
  write_wrapped(log, text, indent);
  std::fclose(log);
  return true;
}

}  // namespace

void timing_note(std::FILE* file, int indent) { std::fputs(timing_text(indent).c_str(), file); }

void append_record(const std::string& text, int indent, bool timing) {
  std::FILE* log = std::fopen(makeit_path().c_str(), "a");
  if (log == nullptr) return;
  std::fputs(text.c_str(), log);
  if (timing) timing_note(log, indent);
  std::fputs("\n\n", log);
  std::fclose(log);
}

// The temporary file lies in the user directory beside MAKEIT.TXT: that
// directory is known to be writable, and no procedure touches files outside it.
std::string temp_record_file() { return user_dir + "tmp.$$$"; }

void append_long_record(const std::string& text, int indent, bool timing) {
  const std::string temp = temp_record_file();
  // Created anew and never through a link someone left under that name.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) ::close(fd);
    // Without the temporary file the record is still wrapped and kept.
    append_wrapped(text + (timing ? timing_text(indent) : "") + "\n\n", indent);
    return;
  }
  std::fputs(text.c_str(), file);
  if (timing) timing_note(file, indent);
  std::fputs("\n\n", file);
  std::fclose(file);
  temp_record_path(indent);
}

int temp_record_path(int indent) {
  const std::string temp = temp_record_file();
  std::FILE* file = std::fopen(temp.c_str(), "rb");
  if (file == nullptr) return 0;
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  // Without the log the temporary file stays, so the record is not lost.
  if (!append_wrapped(text, indent)) return 0;
  std::remove(temp.c_str());
  return 1;
}

void create_record(const std::string& name, const tds& automaton) {
  std::string text = name + " = Create(" + name + state_parts(automaton.states) +
                     transition_part(automaton.states);
  if (!automaton.forcible.empty()) {
    std::vector<long> labels(automaton.forcible.begin(), automaton.forcible.end());
    text += join_numbers("[forcible ", labels);
  }
  text += ")";
  text += counts_text(automaton.states);
  append_long_record(text, static_cast<int>(name.size()) + 3, false);
}

void create_record(const std::string& name, const ads& automaton) {
  std::string text = name + " = ACreate(" + name + state_parts(automaton.states);
  if (!automaton.bounds.empty()) {
    text += ",[time bounds ";
    char buffer[48];
    for (std::size_t i = 0; i < automaton.bounds.size(); ++i) {
      const time_bound& b = automaton.bounds[i];
      std::snprintf(buffer, sizeof buffer, "%s[%d,%d,%d]", i > 0 ? "," : "", b.event, b.lower,
                    b.upper);
      text += buffer;
    }
    text += "]";
  }
  std::vector<long> forcible;
  for (const time_bound& b : automaton.bounds)
    if (b.forcible) forcible.push_back(b.event);
  if (!forcible.empty()) text += join_numbers("[forcible ", forcible);
  text += transition_part(automaton.states) + ")" + counts_text(automaton.states);
  append_long_record(text, static_cast<int>(name.size()) + 3, false);
}

// --- Finishing a procedure --------------------------------------------------

namespace {

// A writer that ran out of memory is reported as such, and the flag cleared.
bool written(long size) {
  if (size != 0) return true;
  cancelled = 1;
  if (!report_memory_error()) return_prompt();
  return false;
}

template <typename Automaton>
bool write_processed(const name_slot& result, const Automaton& automaton) {
  end_of_processing();
  if (mem_error || cancelled) return true;
  return write_result(result, automaton, automaton.initial);
}

}  // namespace

bool write_result(const name_slot& result, const tds& automaton, int32_t code) {
  return written(write_tds(automaton, code, slot_base(result)));
}

bool write_result(const name_slot& result, const ads& automaton, int32_t code) {
  return written(write_ads(automaton, code, slot_base(result)));
}

bool write_tds_result(const name_slot& result, const tds& automaton) {
  return write_processed(result, automaton);
}

void finish_tds(const name_slot& result, const tds& automaton, const std::string& text) {
  if (write_processed(result, automaton))
    finish_procedure(text + counts_text(automaton.states), record_indent(result));
}

void finish_ads(const name_slot& result, const ads& automaton, const std::string& text) {
  if (write_processed(result, automaton))
    finish_procedure(text + counts_text(automaton.states), record_indent(result));
}

void finish_procedure(const std::string& text, int indent, bool long_record,
                      const std::function<void()>& show_results) {
  take_end_time();
  if (report_memory_error() || cancelled) return;
  if (long_record)
    append_long_record(text, indent);
  else
    append_record(text, indent);
  if (show_results) show_results();
  return_prompt();
}

// --- Checks shared by several procedures ------------------------------------

triple_list nondeterministic_transitions(const state_array& states) {
  triple_list triples;
  for (std::size_t s = 0; s < states.size(); ++s) {
    const std::vector<des_tran>& trans = states[s].trans;
    std::size_t i = 0;
    while (i < trans.size()) {
      std::size_t j = i + 1;
      while (j < trans.size() && trans[j].event == trans[i].event) ++j;
      if (j - i >= 2)
        for (std::size_t k = i; k < j; ++k)
          insert_triple(triples, static_cast<int32_t>(s), trans[k].event, trans[k].target);
      i = j;
    }
  }
  return triples;
}

namespace {

void list_nondeterministic(const triple_list& triples) {
  put_text("Nondeterministic transitions: ");
  new_line();
  int on_line = 0;
  for (std::size_t i = 0; i < triples.size(); ++i) {
    if (i > 0 && triples[i].event != triples[i - 1].event && on_line > 0) {
      new_line();
      on_line = 0;
    }
    if (cursor_row() >= listing_last_row) {
      at_bottom_row("Press <Enter> to page transitions  ");
      wait_for_enter();
      clear_screen();
      esc_hint();
      new_line();
      put_text("Nondeterministic transitions: ");
      new_line();
      on_line = 0;
    }
    put_format("[%5ld,%3d,%5ld]  ", static_cast<long>(triples[i].from), triples[i].event,
               static_cast<long>(triples[i].to));
    if (++on_line == triples_per_line) {
      new_line();
      on_line = 0;
    }
  }
}

}  // namespace

void check_nondeterminism(int& cancel_flag, const state_array& states, const std::string& name,
                          bool wait_at_end) {
  clear_screen();
  esc_hint();
  new_line();
  put_format("Check %s for nondeterminism?  (y/*n)  ", name.c_str());
  int key = read_answer_key();
  if (key == key_enter) new_line();
  if (key == key_esc) {
    cancel_flag = 1;
    return;
  }
  if (key != 'y' && key != 'Y') return;
  triple_list triples = nondeterministic_transitions(states);
  new_line();
  if (triples.empty()) {
    put_format("%s is OK.", name.c_str());
  } else {
    put_format("WARNING: %s is nondeterministic!", name.c_str());
    new_line();
    list_nondeterministic(triples);
    if (cursor_row() >= listing_last_row) {
      clear_screen();
      esc_hint();
    }
    new_line();
    put_format("Please revise %s using the editor.", name.c_str());
    new_line();
  }
  if (wait_at_end) {
    at_bottom_row("Press <Enter> to continue  ");
    wait_for_enter();
  }
}

void processing_refusal(const std::vector<std::string>& lines) {
  end_of_processing();
  message_line();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) new_line();
    put_text(lines[i]);
  }
  return_prompt();
  cancelled = 1;
}

void forcible_refusal(const char* kind) {
  processing_refusal({std::string("The forcible events of both ") + kind + " are not consistent !",
                      "Please resolve !"});
}

int has_tick(const state_array& states) {
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (t.event == tick_event) return 1;
  return 0;
}

void tick_refusal() {
  set_cursor(1, 16);
  put_text("There are either TICKs in your TDS (operation not defined)");
  new_line();
  put_format("or you used %d as event label which is reserved for TICK", 0);
  new_line();
  put_text("In the latter case you can use Convert to remap event labels.");
  return_prompt();
  cancelled = 1;
}
