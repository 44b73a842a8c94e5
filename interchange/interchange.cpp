// Import and export: the file, the format chosen by its extension, the TDS built.
#include "interchange/interchange.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "interchange/formats.h"
#include "interchange/reader_util.h"
#include "store/invariants.h"
#include "store/regular_file.h"

// Takes what follows the last dot, lower-cased in ASCII, so "A.GEN" gives gen. A slash after that
// dot means the dot belongs to a directory, as in "v1.2/model", and the name has no extension.
// `format` is left untouched when the answer is false.
bool format_of_file(const std::string& file_name, interchange_format& format) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string::npos || file_name.find('/', dot) != std::string::npos) return false;
  std::string ext = file_name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "gen") format = interchange_format::gen;
  else if (ext == "fsm") format = interchange_format::fsm;
  else if (ext == "xml") format = interchange_format::xml;
  else if (ext == "wmod") format = interchange_format::wmod;
  else if (ext == "cif") format = interchange_format::cif;
  else return false;
  return true;
}

bool load_interchange_file(const std::string& path, std::string& text, std::string& why) {
  uint64_t size = 0;
  // Cleared first, so that a failed open that leaves errno at 0 can be told from a system error
  // and is reported as "not a regular file".
  errno = 0;
  const int fd = open_regular_file(path, size);
  if (fd < 0) {
    why = errno != 0 ? std::strerror(errno) : "not a regular file";
    why = "cannot be read: " + why;
    return false;
  }
  if (size > max_interchange_bytes) {
    ::close(fd);
    why = "the file is larger than 3 GiB";
    return false;
  }
  // The descriptor is a plain int that no destructor closes, so it has to be closed by hand before
  // the throw.
  if (!can_allocate(size, 2)) {
    ::close(fd);
    throw std::bad_alloc();
  }
  text.assign(size, '\0');
  std::size_t done = 0;
  // read may deliver less than asked, so the loop goes on at `done` until the size taken at the
  // open is reached; an interrupted call is repeated. If the file has shrunk since, got is 0 and
  // the resize below cuts off the unfilled zeros.
  while (done < size) {
    const ssize_t got = ::read(fd, text.data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(done);
  return true;
}

namespace {

imported_file read_format(interchange_format format, const std::string& text, const std::string& file_stem) {
  switch (format) {
    case interchange_format::gen: return read_gen(text);
    case interchange_format::fsm: return read_fsm(text, file_stem);
    case interchange_format::xml: return read_supremica(text);
    case interchange_format::wmod: return read_waters(text);
    case interchange_format::cif: return read_cif(text);
  }
  return {};
}

}  // namespace

imported_file read_interchange(interchange_format format, const std::string& text, const std::string& file_stem) {
  try {
    check_text(text);
    imported_file file = read_format(format, text, file_stem);
    // Sync and Meet take a TDS's events from its transitions: an event
    // that the file's automaton has but never takes no longer blocks.
    for (const imported_automaton& a : file.automata) {
      std::vector<bool> taken(file.events.size(), false);
      for (const imported_transition& t : a.transitions) taken[t.event] = true;
      for (uint32_t e : a.alphabet)
        if (!taken[e]) {
          // Marking the event here makes an alphabet that lists it twice warn once: with
          // transitions on a and the alphabet a, b, b there is one warning, for b.
          taken[e] = true;
          file.warnings.push_back(a.name + ": event " + file.events[e].name +
                                  " has no transition; a TDS holds only the events of its transitions");
        }
    }
    return file;
  } catch (interchange_error& e) {
    // A file that ends early is blamed on its last line, not the one after it.
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) +
                       (text.empty() || text.back() != '\n' ? 1 : 0);
    if (e.line > lines) e.line = lines;
    throw;
  }
}

// Sources, marked states and event indices are used as subscripts directly, so the reader must
// have kept them below `states` and the size of `labels`.
tds build_tds(const imported_automaton& a, const std::vector<uint16_t>& labels) {
  tds result;
  const std::size_t n = static_cast<std::size_t>(a.states);
  if (!can_allocate(n, sizeof(des_state)) || !can_allocate(a.transitions.size(), 2 * sizeof(des_tran)))
    throw std::bad_alloc();
  result.states.resize(n);
  // Counting first lets each state's list be reserved at its full size, so that the pushes below
  // do not reallocate.
  std::vector<uint32_t> count(n, 0);
  for (const imported_transition& t : a.transitions) ++count[static_cast<std::size_t>(t.source)];
  for (std::size_t s = 0; s < n; ++s) result.states[s].trans.reserve(count[s]);
  for (const imported_transition& t : a.transitions)
    result.states[static_cast<std::size_t>(t.source)].trans.push_back(des_tran{t.target, labels[t.event]});
  for (std::size_t s = 0; s < n; ++s) {
    std::vector<des_tran>& trans = result.states[s].trans;
    // unique removes equal neighbours only, so the sort has to come first. The limit is tested on
    // what is left: a transition the file repeats counts once.
    std::sort(trans.begin(), trans.end(), tran_less);
    trans.erase(std::unique(trans.begin(), trans.end()), trans.end());
    if (trans.size() > static_cast<std::size_t>(max_state_trans))
      refuse(a.line, "automaton " + a.name + ": a state has more than 65,535 transitions");
  }
  for (int32_t s : a.marked) result.states[static_cast<std::size_t>(s)].status = marked_flag;
  for (uint32_t e : a.forcible) insert_event(result.forcible, labels[e]);
  check_tds(result);
  return result;
}

// The cut to 20 bytes comes before the checks, so a bad character further on does no harm, while a
// cut that leaves a space at the end is refused. Long names with the same first 20 characters get
// the same TDS name. `name` is overwritten even when the answer is false.
bool tds_name_of(const std::string& automaton_name, std::string& name, std::string& why) {
  name = automaton_name.substr(0, 20);
  for (char& c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126) {
      why = "automaton name '" + automaton_name + "' holds a character a file name cannot";
      return false;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      name.front() == ' ' || name.back() == ' ') {
    why = "automaton name '" + automaton_name + "' would leave the user directory or name no file";
    return false;
  }
  return true;
}

// Marks labels in a table and scans it, which gives them ascending and without repeats:
// transitions on 7, 3, 7 and forcible 5 give 3, 5, 7. The mask keeps the subscript inside the 1024
// entries.
std::vector<uint16_t> used_labels(const tds& automaton) {
  std::vector<bool> used(1024, false);
  for (const des_state& s : automaton.states)
    for (const des_tran& t : s.trans) used[t.event & 1023] = true;
  for (uint16_t label : automaton.forcible) used[label & 1023] = true;
  std::vector<uint16_t> labels;
  for (std::size_t l = 0; l < used.size(); ++l)
    if (used[l]) labels.push_back(static_cast<uint16_t>(l));
  return labels;
}

// One pass over the input, so the ampersands it writes are not escaped again: "&lt;" becomes
// "&amp;lt;". Apostrophes stay as they are, so the attribute must stand in double quotes.
std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string write_interchange(interchange_format format, const std::vector<exported_automaton>& automata,
                              const std::vector<std::string>& label_names, const export_options& options,
                              std::vector<std::string>& dropped) {
  // Every automaton is checked before the first one is looked at for export, so a bad one stops
  // the call before `dropped` gets a line.
  for (const exported_automaton& a : automata) {
    check_sorted(a.automaton->states);
    check_events(a.automaton->forcible);
  }
  for (const exported_automaton& a : automata) {
    if (a.automaton->states.empty()) refuse(0, a.name + " has no states: a file needs an initial state");
    // Gathered over the whole automaton, so that each kind of lost data gives one line however
    // many states have it.
    bool timers = false, vocal = false;
    for (const des_state& s : a.automaton->states) {
      timers = timers || s.has_timers || s.has_origin;
      vocal = vocal || is_vocal(s);
    }
    if (timers) dropped.push_back(a.name + ": timer data dropped (no format holds them)");
    if (vocal) dropped.push_back(a.name + ": vocal outputs dropped (no format holds them)");
    if (!a.automaton->forcible.empty() && format != interchange_format::gen)
      dropped.push_back(a.name + ": forcible events dropped (only .gen holds them)");
  }
  switch (format) {
    // The formats with one automaton take the first of the list; at() throws std::out_of_range
    // when the list is empty.
    case interchange_format::gen: return write_gen(automata.at(0), label_names);
    case interchange_format::fsm: return write_fsm(automata.at(0), label_names);
    case interchange_format::xml: return write_supremica(automata, label_names, options);
    case interchange_format::wmod: return write_waters(automata, label_names, options);
    case interchange_format::cif: return write_cif(automata, label_names, options);
  }
  return {};
}
