// The MAKEIT log: records, their wrapping, the timing note.
#include "shell/makeit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "shell/config.h"
#include "store/atomic_file.h"
#include "store/regular_file.h"

namespace {

// Set by take_start_time and take_end_time, read by timing_text and elapsed_seconds. One pair
// serves the whole program, so a new start overwrites the previous timing.
std::time_t start_time = 0;
std::time_t end_time = 0;

// A record line never grows past this column; longer ones continue on a new
// line after the indent.
constexpr int wrap_column = 75;

// `text` up to a zero byte, every line broken before it would reach
// wrap_column and the continuation indented.
std::string wrapped(const std::string& text, int indent) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  int count = 0;
  for (char c : text) {
    if (c == '\0') break;
    // `count` is the column, from 1, that the current character would take. The 75th does not fit,
    // so a line holds at most 74 characters. With an indent of 10 that character goes to column
    // 11, `count` restarts at 11, and 64 characters fit on the continuation line. Breaks fall at
    // any character, even inside a number.
    ++count;
    if (c == '\n') {
      count = 0;
    } else if (count >= wrap_column) {
      out += '\n';
      out.append(static_cast<std::size_t>(indent), ' ');
      count = indent + 1;
    }
    out += c;
  }
  return out;
}

// Why the last record was not logged, in the system's words.
std::string log_failure;

// Appends the whole record under an exclusive lock; false (log_failure
// set) when the log cannot be opened or written. A write cut short (a full
// disk, a file-size limit) is taken back, so the log never ends in half a
// record.
bool append_whole(const std::string& record) {
  int fd = open_regular_to_append(makeit_path(), log_failure);
  if (fd < 0) return false;
  // A signal can interrupt the wait for the lock, in which case it is tried again. The lock comes
  // before fstat so that the size noted is the end of the log after any other holder of the lock
  // has finished.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat before;
  const bool sized = ::fstat(fd, &before) == 0;
  std::size_t done = 0;
  bool ok = true;
  // write may take only part of the record, so the loop goes on from `done` until all of it is
  // out.
  while (done < record.size()) {
    ssize_t got = ::write(fd, record.data() + done, record.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      log_failure = std::strerror(got < 0 ? errno : ENOSPC);
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  // Cuts the log back to its size before this record. It has to happen while the lock is held, or
  // a record appended meanwhile by another process would be cut off too.
  if (!ok && done > 0 && sized) {
    int cut = ::ftruncate(fd, before.st_size);
    (void)cut;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok;
}

// Starts with a line break and ends without one, so it can be put straight after a record's text;
// with clock_mode off it adds nothing.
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

// `format` must take exactly two longs. Each needs at most 20 characters, so 64 bytes are enough
// for the short formats used here.
std::string format_long(const char* format, long a, long b) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// The comma comes first because these parts follow the automaton's name inside the parentheses:
// "mark " with 0 and 3 gives ",[mark 0,3]".
std::string join_numbers(const std::string& head, const std::vector<long>& values) {
  std::string out(1, ',');
  out += list_part(head, values);
  return out;
}

// Marker and vocal parts shared by the Create and ACreate records.
std::string state_parts(const state_array& states) {
  std::string out;
  std::vector<long> marked;
  // States are listed by index. With states 0 and 2 marked and state 1 vocal with output 10, the
  // result is ",[mark 0,2],[voc [1,10]]"; a kind that does not occur leaves no empty brackets.
  for (std::size_t s = 0; s < states.size(); ++s)
    if (is_marked(states[s])) marked.push_back(static_cast<long>(s));
  if (!marked.empty()) out += join_numbers("mark ", marked);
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
  // Doubles as the sign that nothing was written: the bracket is opened with the first transition
  // and closed only if there was one.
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

// --- Record texts ---------------------------------------------------------------

std::string record_head(const std::string& result, const std::string& operation,
                        std::initializer_list<std::string> operands) {
  // Building the vector explicitly selects the other overload; passing `operands` on as it is
  // would call this one again.
  return record_head(result, operation, std::vector<std::string>(operands));
}

std::string record_head(const std::string& result, const std::string& operation,
                        const std::vector<std::string>& operands) {
  // Leaves the parenthesis open so that add_part can append further arguments; record_end closes
  // it. Operands A and B of an operation Op with result C give "C = Op(A,B".
  std::string text = result + " = " + operation + "(";
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) text += ",";
    text += operands[i];
  }
  return text;
}

void add_part(std::string& record, const std::string& part) {
  record += ',';
  record += part;
}

std::string list_part(const std::string& head, const std::vector<long>& values) {
  // A trailing space in `head` decides where the bracket goes: "mark " gives "[mark 0,3]", while
  // "x" gives "x[0,3]" and an empty head "[0,3]".
  const bool inside = !head.empty() && head.back() == ' ';
  std::string out = inside ? "[" + head : head + "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "]";
}

std::string list_part(const std::string& head, const event_list& labels) {
  return list_part(head, std::vector<long>(labels.begin(), labels.end()));
}

// The pairs (1,2) and (3,4) become "[[1,2],[3,4]]".
std::string pairs_part(const std::vector<std::pair<long, long>>& pairs) {
  std::vector<std::string> entries;
  entries.reserve(pairs.size());
  for (const auto& p : pairs) entries.push_back(tuple_text({p.first, p.second}));
  return entries_part("", entries);
}

std::string tuple_text(std::initializer_list<long> values) {
  std::string out = "[";
  bool first = true;
  for (long v : values) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(v);
  }
  return out + "]";
}

std::string entries_part(const std::string& head, const std::vector<std::string>& entries) {
  // Here `head` goes inside the bracket whatever it ends with, unlike in list_part, so a head that
  // is a word needs its own trailing space.
  std::string out = "[" + head;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ',';
    out += entries[i];
  }
  return out + "]";
}

std::string record_end(const std::string& record) { return record + ")"; }

void take_start_time() {
  start_time = std::time(nullptr);
  // Makes the elapsed time 0 until take_end_time is called, instead of a difference from an
  // earlier operation's end.
  end_time = start_time;
}

void take_end_time() { end_time = std::time(nullptr); }

long elapsed_seconds() { return static_cast<long>(std::difftime(end_time, start_time)); }

// The name is joined on directly, so user_dir has to end with its separator. The path is built
// anew on each call and follows a change of user_dir.
std::string makeit_path() { return user_dir + "MAKEIT.TXT"; }

std::string counts_text(const state_array& states) {
  return format_long("  (%ld,%ld)", static_cast<long>(states.size()), count_transitions(states));
}

std::string counts_text(const state_array& states, const std::string& note) {
  std::string text = counts_text(states);
  // Relies on the closing parenthesis being the last character: "  (3,5)" with the note " x"
  // becomes "  (3,5 x)".
  text.insert(text.size() - 1, note);
  return text;
}

// The 3 is the width of " = ", so continuation lines start under the operation's name: a result
// named ABC gives 6.
int record_indent(const name_slot& result) { return static_cast<int>(result.name.size()) + 3; }

void timing_note(std::FILE* file, int indent) { std::fputs(timing_text(indent).c_str(), file); }

namespace {

record_listener current_record_listener = nullptr;

bool append_told(const std::string& text, const std::string& record) {
  const bool logged = append_whole(record);
  // The listener is told of failed records too. It gets the plain text, without timing, wrapping
  // or the blank line that ends a record in the log.
  if (current_record_listener != nullptr) current_record_listener(text, logged);
  return logged;
}

}  // namespace

// There is one listener at a time: a new one replaces the last, and a null pointer turns the
// reports off.
void set_record_listener(record_listener listener) { current_record_listener = listener; }

bool append_record(const std::string& text, int indent, bool timing) {
  std::string record = text;
  if (timing) record += timing_text(indent);
  // The second line break leaves a blank line between records.
  record += "\n\n";
  return append_told(text, record);
}

bool append_long_record(const std::string& text, int indent, bool timing) {
  std::string record = text;
  if (timing) record += timing_text(indent);
  record += "\n\n";
  // The timing is added before wrapping; its leading line break resets the column count, so it
  // does not run on from the record's last line.
  return append_told(text, wrapped(record, indent));
}

// Has meaning only after an append returned false, since a successful write does not clear it.
const std::string& log_failure_reason() { return log_failure; }

bool create_record(const std::string& name, const tds& automaton) {
  std::string text = name + " = Create(" + name + state_parts(automaton.states) +
                     transition_part(automaton.states);
  // Forcible events follow the transitions here; the other create_record puts them before.
  if (!automaton.forcible.empty()) {
    std::vector<long> labels(automaton.forcible.begin(), automaton.forcible.end());
    text += join_numbers("forcible ", labels);
  }
  text += ")";
  text += counts_text(automaton.states);
  return append_long_record(text, static_cast<int>(name.size()) + 3, false);
}

bool create_record(const std::string& name, const ads& automaton) {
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
  // An ads holds the forcible flag in its time bounds, so the list is gathered from there and
  // comes out in the order of the bounds.
  for (const time_bound& b : automaton.bounds)
    if (b.forcible) forcible.push_back(b.event);
  if (!forcible.empty()) text += join_numbers("forcible ", forcible);
  text += transition_part(automaton.states) + ")" + counts_text(automaton.states);
  return append_long_record(text, static_cast<int>(name.size()) + 3, false);
}
