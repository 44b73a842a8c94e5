// Import and export: the runs of the commands, which read or write a file of
// another tool and the TDS, EVENTS.TXT and MAKEIT records of the user directory.
//
// An import parses and checks the whole file and the event table before it
// writes anything, so a bad file leaves the user directory as it was; one
// "file:line: what is wrong" line on the error stream says why.
#include "shell/proc_interchange.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "interchange/event_table.h"
#include "interchange/interchange.h"
#include "shell/frame.h"
#include "shell/makeit.h"
#include "store/atomic_file.h"
#include "store/io_desff.h"
#include "store/messages.h"
#include "store/progress.h"
#include "store/regular_file.h"

namespace {

// Imports and exports of several sessions in one user directory read,
// extend and rewrite EVENTS.TXT one at a time.
struct directory_lock {
  // Negative when the directory could not be opened; then no lock is taken and there is nothing to
  // close.
  int fd;
  // Waits until the other holder is done. A signal can interrupt the wait, so only EINTR tries
  // again; another error ends the loop.
  directory_lock() : fd(::open(user_dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd >= 0)
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  // Closing the descriptor also gives up the lock, so it lasts exactly as long as the object's
  // scope.
  ~directory_lock() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor a second time and could drop the lock while the first
  // object still counts on it.
  directory_lock(const directory_lock&) = delete;
  directory_lock& operator=(const directory_lock&) = delete;
};

// A line of 0 means the trouble has no place in the file, and the number is left out. Returning
// void lets the runs write "return refusal(...)" to report and leave in one step.
void refusal(const std::string& file, long line, const std::string& what) {
  if (line > 0) std::fprintf(stderr, "%s:%ld: %s\n", shown_text(file).c_str(), line, what.c_str());
  else std::fprintf(stderr, "%s: %s\n", shown_text(file).c_str(), what.c_str());
  std::fflush(stderr);
  current_run().cancelled = 1;
}

std::string table_path() { return user_dir + event_table_file; }

// The table of the user directory; false (refused) when it is unreadable.
bool read_table(event_table& table) {
  std::string text, why;
  // No table yet is not an error: the caller's table stays as passed in, and a first import fills
  // it.
  if (::access(table_path().c_str(), F_OK) != 0) return true;
  if (!load_interchange_file(table_path(), text, why)) {
    refusal(event_table_file, 0, why);
    return false;
  }
  try {
    table = parse_event_table(text);
  } catch (const interchange_error& e) {
    // The line number belongs to the event table, so the message names that file and not the one
    // being imported.
    refusal(event_table_file, e.line, e.what);
    return false;
  }
  return true;
}

// An empty text still makes a file. A short write returns false, which fails the atomic write.
bool write_text_file(const std::string& path, const std::string& text) {
  return write_file_atomically(path, [&](std::FILE* out) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
  });
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last extension goes: "dir/plant.v2.xml" gives "plant.v2". A leading dot is not an
// extension, so ".gen" stays whole.
std::string stem_of(const std::string& path) {
  const std::string base = base_name(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// A name not yet given to an automaton of the file: NAME, NAME2, NAME3, ...
std::string unique_name(const std::string& name, const std::set<std::string>& taken) {
  if (!taken.count(name)) return name;
  for (int k = 2;; ++k) {
    const std::string suffix = std::to_string(k);
    // The name is cut to make room for the number, so the result never exceeds name_length: a name
    // of full length loses its last character to "2" and its last two to "10".
    const std::string candidate = name.substr(0, name_length - suffix.size()) + suffix;
    if (!taken.count(candidate)) return candidate;
  }
}

}  // namespace

void run_import(const model_import_request& request) {
  const std::string& file = request.file;
  take_start_time();
  interchange_format format;
  if (!format_of_file(file, format)) return refusal(file, 0, "not a .gen, .fsm, .xml, .wmod or .cif file");
  const std::string record_file = base_name(file);
  // The base name goes into the MAKEIT record, where a line break or other control character would
  // spoil the text.
  for (unsigned char c : record_file)
    if (c < 32 || c == 127) return refusal(file, 0, "a file name with a control character cannot stand in a record");
  // Held to the end of the run, since the table is read, extended and rewritten below and another
  // session must not change it in between.
  directory_lock lock;
  std::string text, why;
  if (!load_interchange_file(file, text, why)) return refusal(file, 0, why);
  imported_file imported;
  try {
    imported = read_interchange(format, text, stem_of(file));
  } catch (const interchange_error& e) {
    return refusal(file, e.line, e.what);
  }
  // Swapping with an empty string frees the buffer, which clear() need not do, before the automata
  // are built.
  std::string().swap(text);
  // A file with no automaton is refused here too, as the given name would then stand for nothing.
  if (!request.name.empty() && imported.automata.size() != 1)
    return refusal(file, 0, "NAME names one automaton, and the file holds " + std::to_string(imported.automata.size()));

  std::vector<name_slot> results;
  std::set<std::string> taken;
  for (const imported_automaton& a : imported.automata) {
    std::string name;
    if (!request.name.empty()) {
      name = request.name;
    } else if (!tds_name_of(a.name.empty() ? stem_of(file) : a.name, name, why)) {
      return refusal(file, a.line, why);
    }
    // Two automata may come to the same TDS name, and the second would overwrite the first. Two
    // called M become M and M2.
    name = unique_name(name, taken);
    taken.insert(name);
    results.push_back(slot_for(name, ".TDS"));
    if (request.no_clobber && ::access(results.back().path.c_str(), F_OK) == 0)
      return refusal(file, a.line, name + ".TDS exists and --no-clobber is given");
  }

  event_table table;
  if (!read_table(table)) return;
  // Taken before assign_labels can extend the table, so that comparing texts later shows whether
  // the file needs rewriting.
  const std::string table_before = event_table_text(table);
  std::vector<uint16_t> labels;
  std::vector<tds> automata;
  try {
    labels = assign_labels(imported.events, table);
    for (const imported_automaton& a : imported.automata) automata.push_back(build_tds(a, labels));
  } catch (const interchange_error& e) {
    return refusal(file, e.line, e.what);
  }
  // Every result is checked before the first write, so one that does not fit cannot leave half an
  // import behind.
  for (std::size_t i = 0; i < automata.size(); ++i)
    if (!result_fits(results[i], automata[i].states)) return;

  // Everything is checked: the names first, then the automata, then the
  // records. A stop asked by now still leaves every file as it was.
  if (stop_requested()) throw computation_stopped();
  const std::string table_after = event_table_text(table);
  // Written ahead of the automata: if one of those fails, the table has names not yet used,
  // instead of a TDS with labels the table does not know.
  if (table_after != table_before && !write_text_file(table_path(), table_after)) {
    result_written(name_slot{event_table_file, table_path()}, 0);
    return;
  }
  // The first failure ends the run; results already written stay, but no record is made for them.
  for (std::size_t i = 0; i < automata.size(); ++i)
    if (!write_result(results[i], automata[i], 0)) return;
  for (const std::string& warning : imported.warnings)
    std::fprintf(stderr, "%s: %s\n", shown_text(file).c_str(), shown_text(warning).c_str());
  for (std::size_t i = 0; i < automata.size(); ++i)
    if (!imported.automata[i].kind.empty())
      std::fprintf(stderr, "%s: %s (%s in %s)\n", results[i].name.c_str(), imported.automata[i].kind.c_str(),
                   shown_text(imported.automata[i].name).c_str(), shown_text(record_file).c_str());
  std::fflush(stderr);
  take_end_time();
  for (std::size_t i = 0; i < automata.size(); ++i) {
    const std::string record =
        record_end(record_head(results[i].name, "Import", {record_file})) + counts_text(automata[i].states);
    // The TDS is already in place, so a record that cannot be appended is reported and the loop
    // goes on to the next.
    if (!append_record(record, record_indent(results[i]))) record_not_logged(record);
  }
}

void run_export_models(const model_export_request& request) {
  const std::string& file = request.file;
  interchange_format format;
  if (!format_of_file(file, format)) return refusal(file, 0, "not a .gen, .fsm, .xml, .wmod or .cif file");
  // Sized once and not grown afterwards, because exported keeps pointers to the elements and a
  // reallocation would leave them dangling.
  std::vector<tds> automata(request.operands.size());
  std::vector<exported_automaton> exported;
  std::vector<uint16_t> used;
  for (std::size_t i = 0; i < automata.size(); ++i) {
    if (!read_operand(request.operands[i], tds_form, automata[i])) return;
    if (automata[i].initial == -1) return refusal(request.operands[i].name, 0, "control data cannot be exported");
    exported.push_back(exported_automaton{request.operands[i].name, &automata[i]});
    // A label used by several operands is appended once for each, so the list may hold duplicates
    // and is not sorted as a whole.
    for (uint16_t label : used_labels(automata[i])) used.push_back(label);
  }
  directory_lock lock;
  event_table table;
  if (!read_table(table)) return;
  std::vector<std::string> dropped;
  std::string text;
  export_options options;
  // A request without a kind is exported as a plant.
  options.kind = request.kind.empty() ? "plant" : request.kind;
  options.module_name = stem_of(file);
  try {
    text = write_interchange(format, exported, export_names(table, used), options, dropped);
  } catch (const interchange_error& e) {
    return refusal(file, 0, e.what);
  }
  if (!write_text_file(file, text)) {
    result_written(name_slot{file, file}, 0);
    return;
  }
  // What the format could not carry is told only once the file is really written.
  for (const std::string& line : dropped) std::fprintf(stderr, "%s: %s\n", shown_text(file).c_str(), line.c_str());
  std::fflush(stderr);
  put_format("%s written.", shown_text(file).c_str());
  return_prompt();
}

// The names are an extra, so a missing, unreadable or malformed table gives an empty legend
// without a message and without cancelling the run.
std::vector<std::pair<uint16_t, std::string>> event_legend(const state_array& states, const event_list& labels) {
  std::string text, why;
  if (::access(table_path().c_str(), F_OK) != 0 || !load_interchange_file(table_path(), text, why)) return {};
  try {
    return named_labels(parse_event_table(text), states, labels);
  } catch (const interchange_error&) {
    return {};
  }
}

// With no names even the heading is left out, so the output stays as it would be without a table.
void print_event_legend(std::FILE* out, const std::vector<std::pair<uint16_t, std::string>>& legend) {
  if (legend.empty()) return;
  std::fprintf(out, "\nevent names:\n");
  for (const auto& [label, name] : legend) std::fprintf(out, "%7d  %s\n", label, shown_text(name).c_str());
}
