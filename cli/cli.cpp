// The command line: global options, one command from its words, scripts,
// help, and the exit status of each.
//
// A command fills its procedure's request from its words (the procedure
// table says how) and hands it to the same run the console's dialog does,
// on a console that shows nothing and answers every wait with Enter. The
// records the run appends are its output; what its closing screen says
// besides goes to standard error.
#include "cli/cli.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/replay.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/makeit.h"
#include "shell/names.h"
#include "shell/procedure_table.h"
#include "shell/startup.h"
#include "store/atomic_file.h"
#include "store/messages.h"


namespace {

// Turns words into one command's run and an exit status. cli_main splits off the global options
// and picks the user directory, and run_command_words then parses the rest against the procedure
// table, runs the entry on the memory console and reports. A script comes back into the same path,
// since run_script hands each line to run_line, which calls run_command_words again. The run
// reports through listeners that fill file-level state (records, message_line_open), so that state
// must be cleared or closed around each run, and status and output are worked out only after the
// console has stopped.
const char version_text[] = "vork 2016.07.01\n";

// Scripts may not run scripts: a line that does is refused.
bool in_script = false;

// --- What a command's run appended --------------------------------------------

struct logged_record {
  std::string text;
  // False when the run could not log the record; one such record is enough for status_of_run to
  // answer status_not_written.
  bool logged;
};
// Holds the records of one command only: run_command_words clears it before each run, as the
// commands of a script share it.
std::vector<logged_record> records;

// Installed as the record listener just for the length of entry->run, so records appended outside
// a run are not collected.
void keep_record(const std::string& text, bool logged) { records.push_back({text, logged}); }

// The file layer's messages go to the error stream as worded, some without
// a line end; the command ends such a line before it says more.
bool message_line_open = false;
// Only the newest message counts: "x" leaves the line open, a following "y\n" closes it again.
void note_message(const std::string& text) { message_line_open = !text.empty() && text.back() != '\n'; }
void end_message_line() {
  if (message_line_open) std::fputc('\n', stderr);
  message_line_open = false;
}

// --- Signals --------------------------------------------------------------------

// The first signal asks the computation to stop at its next progress point;
// a second one ends the process at once, the open temporary removed.
void on_stop_signal(int sig) {
  // The request flag is shared by SIGINT and SIGTERM, so one of each also counts as a first and a
  // second signal.
  if (stop_requested()) {
    remove_open_temporary();
    // With the default action back, raise ends the process by the signal itself, and the parent
    // sees a death by signal, not an exit status. The signal is blocked while its handler runs, so
    // it takes effect as the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  request_stop();
}

void catch_stop_signals() {
  // The braces zero sa_flags, so SA_RESTART is off: a blocking read or wait is interrupted by the
  // signal and not silently resumed.
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Writing to a pipe whose reader has gone now fails with an error; by default the signal would
  // end the process in the middle of a run.
  signal(SIGPIPE, SIG_IGN);
}

// --- Output -----------------------------------------------------------------------

void say(const std::string& line) { std::fprintf(stderr, "vork: %s\n", line.c_str()); }

// The frame's own lines, which say nothing about the result.
bool frame_line(const std::string& line) {
  // The texts are looked for anywhere in the row, so a result line that contained one of them
  // would be dropped as well.
  for (const char* chrome : {"Press <Enter>", "Processing:  Please wait", "Freeing memory:"})
    if (line.find(chrome) != std::string::npos) return true;
  return false;
}

std::string trimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  // An all-blank text has to leave here, because substr with npos as its start throws. For "  ab
  // " the start is 2 and the last letter is at 3, which gives a length of 3 + 1 - 2 = 2.
  if (start == std::string::npos) return std::string();
  return text.substr(start, text.find_last_not_of(' ') + 1 - start);
}

// The lines of the run's screens, each once, in order.
std::vector<std::string> screen_lines() {
  std::vector<std::string> lines;
  // Remembers the last text taken from each screen row, so a row that is redrawn unchanged on the
  // next screen is not reported again. Blank and frame rows do not reset it: "A", blank, "A" on
  // one row gives a single line, while "A", "B", "A" gives three.
  std::vector<std::string> last_rows(screen_rows);
  for (const std::string& screen : memory_screens()) {
    std::istringstream rows(screen);
    std::string row;
    for (int r = 0; r < screen_rows && std::getline(rows, row); ++r) {
      const std::size_t start = row.find_first_not_of(' ');
      if (start == std::string::npos || frame_line(row) || row == last_rows[r]) continue;
      last_rows[r] = row;
      lines.push_back(row.substr(start));
      // A line cut to the screen's width is given whole.
      for (const auto& [shown, whole] : cut_lines())
        if (trimmed(lines.back()) == trimmed(shown)) lines.back() = trimmed(whole);
    }
  }
  return lines;
}

// "R = Op(A,B)  (n,m)" gives R; a verdict's "true"/"false" gives the verdict.
std::string record_result(const std::string& text) {
  // The first " = " decides, so "true = Op(A,B)" gives "true". A record without one gives an empty
  // string, which callers must not take for a name.
  const std::size_t equals = text.find(" = ");
  return equals == std::string::npos ? std::string() : text.substr(0, equals);
}

// The pointer leads into the list filed_results() gives, so use it before that list changes.
// Results that are not automata are passed over even when the name fits.
const filed_result* filed_named(const std::string& name) {
  for (const filed_result& f : filed_results())
    if (f.automaton && f.name == name) return &f;
  return nullptr;
}

// The counts of a result as JSON numbers, or null.
struct json_counts {
  // Kept as text, so that a count too large for an integer type can still be printed digit by
  // digit. print_json inserts them unquoted, so they must be valid JSON numbers or null.
  std::string states = "null", transitions = "null";
};
json_counts counts_of(const filed_result* sizes) {
  if (sizes == nullptr) return {};
  return {std::to_string(sizes->states), std::to_string(sizes->transitions)};
}

// Writes one object on one line with the same keys in the same order each time; what is absent
// becomes null. A verdict below 0 means there is none, 0 is false and anything else true. A usage
// error of "run", for example, ends in "verdict":null,"record":null,"status":2.
void print_json(const std::string& command, const std::string* result, const json_counts& counts,
                int verdict, const std::string* record, int status) {
  std::string line = "{\"command\":" + json_string(command);
  line += ",\"result\":" + (result ? json_string(*result) : std::string("null"));
  line += ",\"states\":" + counts.states;
  line += ",\"transitions\":" + counts.transitions;
  line += std::string(",\"verdict\":") + (verdict < 0 ? "null" : verdict ? "true" : "false");
  line += ",\"record\":" + (record ? json_string(*record) : std::string("null"));
  line += ",\"status\":" + std::to_string(status) + "}\n";
  std::fputs(line.c_str(), stdout);
}

int status_of_run(bool& verdict_false) {
  verdict_false = false;
  // A requested stop outranks the outcome, even when the procedure got to its end before it
  // noticed the request.
  if (stop_requested()) return status_stopped;
  switch (last_outcome()) {
    case run_outcome::stopped: return status_stopped;
    case run_outcome::out_of_memory:
    case run_outcome::too_large: return status_out_of_memory;
    case run_outcome::not_written: return status_not_written;
    case run_outcome::refused: return status_refused;
    case run_outcome::done: break;
  }
  for (const logged_record& r : records) {
    // Returns at once, so a record that could not be logged outranks a false verdict found in an
    // earlier record.
    if (!r.logged) return status_not_written;
    // Condat's record ends with its verdict on the supervisor.
    if (record_result(r.text) == "false" || r.text.ends_with("  Uncontrollable.")) verdict_false = true;
  }
  // Covers procedures that note their verdict without writing it into a record; a negative value
  // means none was noted and changes nothing.
  if (noted_verdict() == 0) verdict_false = true;
  return verdict_false ? status_false : status_done;
}

// --- Parsing -------------------------------------------------------------------------

bool option_word(const std::string& word) { return word.size() > 2 && word.compare(0, 2, "--") == 0; }

// The command's words into names and options, checked against its row.
command_args parse_command(const procedure_entry& entry, const std::vector<std::string>& words,
                           bool no_clobber) {
  command_args args;
  args.command = entry.command;
  args.no_clobber = no_clobber;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!option_word(word)) {
      // Catches "-x" and also a bare "--", which is too short to be an option word. A single "-"
      // passes as a name here and is left to the name checks below.
      if (word.size() > 1 && word[0] == '-') bad_word(word, std::string("no such option of ") + entry.command);
      args.names.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    // Takes the text between the dashes and the equals sign: in "--events=1,3" the sign is at 8,
    // so substr(2, 6) gives "events".
    const std::string option = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    bool takes_value = false;
    if (!takes_option(entry, option, takes_value))
      bad_word(word, std::string("no such option of ") + entry.command + " (vork help " + entry.command + ")");
    // Must come before the option is added below, or each option would find itself and be refused.
    if (args.value(option.c_str()) != nullptr) bad_word(word, "given twice");
    std::string value;
    if (takes_value) {
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < words.size()) {
        // Takes the next word whatever it looks like, and moves i past it so that it is not read
        // again as a name.
        value = words[++i];
      } else {
        bad_word(word, "a value is missing");
      }
    } else if (equals != std::string::npos) {
      bad_word(word, "takes no value");
    }
    args.options.emplace_back(option, value);
  }
  const int count = static_cast<int>(args.names.size());
  // A negative most means there is no upper limit on the names.
  const int least = least_names(entry), most = most_names(entry);
  if (count < least || (most >= 0 && count > most))
    throw command_error{status_usage, std::string(entry.command) + " takes " + entry.names +
                                          (least == 0 && most == 0 ? "no names" : "") + ", not " +
                                          std::to_string(count) + " name" + (count == 1 ? "" : "s")};
  // A name may be a comma list of names (supcon --components); each is
  // checked, and a command wanting one name refuses a list as it reads it.
  // A FILE word (import, export) is a path, not a name.
  for (std::size_t i = 0; i < args.names.size(); ++i)
    if (!names_a_path(entry, i, args.names.size()))
      for (const std::string& part : split_list(args.names[i], ',')) checked_name(part);
  return args;
}

// --- Help ------------------------------------------------------------------------------

const char* const global_help =
    "usage: vork [-d DIR] [--json] [--clock] [-q] [-n] COMMAND [OPTIONS] NAME...\n"
    "       vork run FILE [--keep-going]      one command per line\n"
    "       vork replay LOG --into DIR [--check]\n"
    "       vork help [COMMAND]\n"
    "With no arguments, vork is the console.\n\n"
    "  -d, --dir DIR     the user directory (default: the one vork.ini names)\n"
    "  --json            one JSON object per result on standard output\n"
    "  --clock           computing times in the records\n"
    "  -q                no record lines on standard output\n"
    "  -n, --no-clobber  refuse to replace an existing result (status 3)\n"
    "  -h, --help        this text;  --version  the version\n\n"
    "Exit status: 0 done (a true verdict), 1 a false verdict, 2 usage, 3 refused,\n"
    "4 out of memory or too large for a file, 5 not written, 130 stopped.\n\n"
    "Commands:\n";

std::string menu_code_text(const procedure_entry& entry) {
  if (entry.menu == menu_kind::none) return "command line only";
  // A code of two characters ending in a carriage return is shown by its key: "1\r" reads "1
  // Enter".
  std::string code = entry.code;
  if (code.size() == 2 && code[1] == '\r') code = code.substr(0, 1) + " Enter";
  return std::string(entry.menu == menu_kind::ttg ? "TTG menu " : "ATG menu ") + code;
}

int print_help(const std::vector<std::string>& words) {
  // words[0] is "help" itself, so two words mean help on one command, and one word the whole list.
  if (words.size() > 2) {
    say("help takes one command at most");
    return status_usage;
  }
  if (words.size() == 2) {
    const procedure_entry* entry = find_command(words[1]);
    if (entry == nullptr) {
      say("'" + words[1] + "': no such command (vork help lists them)");
      return status_usage;
    }
    // "--events=L" reads "[--events L]", a flag "[--mark-all]".
    std::string options;
    for (const std::string& option : split_list(entry->options, ' ')) {
      // Splitting may leave empty pieces, which would show up as "[]" in the usage line.
      if (option.empty()) continue;
      std::string shown = option;
      const std::size_t equals = shown.find('=');
      if (equals != std::string::npos) shown[equals] = ' ';
      options += " [" + shown + "]";
    }
    std::printf("usage: vork %s%s%s%s\n%s.\n", entry->command, options.c_str(), *entry->names ? " " : "",
                entry->names, entry->help);
    std::printf("Console: %s.\nExample: vork %s\n", menu_code_text(*entry).c_str(), entry->example);
    return status_done;
  }
  std::fputs(global_help, stdout);
  // Rows without a command name belong to the console alone and are left out. run and replay are
  // not taken from the table, so their lines are printed by hand below.
  for (const procedure_entry& entry : procedure_table())
    if (entry.command != nullptr) std::printf("  %-12s %-18s %s\n", entry.command, entry.names, entry.help);
  std::printf("  %-12s %-18s %s\n", "run", "FILE", "the commands of a script, a line each");
  std::printf("  %-12s %-18s %s\n", "replay", "LOG --into DIR", "re-run every record of a MAKEIT.TXT");
  return status_done;
}

// --- Global options ------------------------------------------------------------------

struct global_options {
  command_settings settings;
  std::string directory;  // "" when not given
  bool help = false, version = false;
  std::vector<std::string> words;  // the command and its own words
};

// Global options stand before the command; a word after it that is one of
// them still counts as one, so `vork supcon P S SUP --json` works too.
global_options split_global(const std::vector<std::string>& words) {
  global_options g;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-d" || w == "--dir") {
      if (i + 1 == words.size()) bad_word(w, "a directory is missing");
      // A later directory option replaces an earlier one.
      g.directory = words[++i];
    } else if (w.rfind("--dir=", 0) == 0) {
      g.directory = w.substr(6);
    } else if (w == "--json") {
      g.settings.json = true;
    } else if (w == "--clock") {
      g.settings.clock = true;
    } else if (w == "-q" || w == "--quiet") {
      g.settings.quiet = true;
    } else if (w == "-n" || w == "--no-clobber") {
      g.settings.no_clobber = true;
    } else if ((w == "-h" || w == "--help") && g.words.empty()) {
      // Counts as global only while no command has been seen; in "supcon -h" the word goes on to
      // the command, whose parser refuses it.
      g.help = true;
    } else if (w == "--version" && g.words.empty()) {
      g.version = true;
    } else {
      g.words.push_back(w);
    }
  }
  return g;
}

// The user directory of a command line: -d, else the one vork.ini names
// (read, never written), else USER in the working directory.
bool choose_directory(const std::string& directory) {
  if (directory.empty()) {
    const std::string cwd = current_directory();
    // Without -d the configuration is consulted on each call, so run_line calls this function only
    // when its line names a directory.
    read_configuration_only(config_file_path(cwd), cwd);
    return true;
  }
  if (!directory_usable(directory)) {
    say("'" + directory + "': not a directory that can be used");
    return false;
  }
  set_user_directory(directory);
  return true;
}

// --- Scripts ------------------------------------------------------------------------

// A script line into words: blanks separate, quotes ('...' or "...") hold
// blanks, '#' outside quotes starts a comment.
bool script_words(const std::string& line, std::vector<std::string>& words, std::string& why) {
  words.clear();
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : line) {
    if (quote != 0) {
      // Inside quotes only the same quote character ends them; the other kind, '#' and blanks are
      // plain text. There is no escape character.
      if (c == quote) quote = 0;
      else word += c;
      continue;
    }
    // Ends the line even in the middle of a word: "ab#c" gives the word "ab".
    if (c == '#') break;
    if (c == '\'' || c == '"') {
      quote = c;
      // Marks a word as begun even if nothing follows, so '' yields an empty word. Quoted and
      // plain parts that touch form one word: a"b c"d gives "ab cd".
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      // The carriage return counts as a blank, so scripts with CRLF line ends give the same words.
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0) {
    why = "a quote is not closed";
    return false;
  }
  if (in_word) words.push_back(word);
  return true;
}

// Declared early because the calls go in a circle: run_script calls run_line, which reaches
// run_script again through run_command_words.
int run_line(const std::vector<std::string>& words, const command_settings& outer);

int run_script(const std::vector<std::string>& words, const command_settings& settings) {
  std::string path;
  bool keep_going = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--keep-going") keep_going = true;
    else if (path.empty()) path = words[i];
    else bad_word(words[i], "run takes one script");
  }
  if (path.empty()) throw command_error{status_usage, "run takes a script (or - for standard input)"};
  // Thrown before in_script is touched, so refusing the inner script leaves the flag of the outer
  // one set. run_command_words catches the error, and the outer script sees an ordinary status 2.
  if (in_script) throw command_error{status_usage, "a script cannot run another script"};
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path);
    if (!file) throw command_error{status_refused, "'" + path + "': the script cannot be read"};
    in = &file;
  }
  // Set only once the script is open, so a file that cannot be read leaves the flag clear. Each
  // return below has to clear it again, or later scripts would be refused.
  in_script = true;
  int first_failure = 0;
  long number = 0;
  for (std::string line; std::getline(*in, line);) {
    // Counts blank and comment lines too, so the number in a message is the line's place in the
    // file.
    ++number;
    std::vector<std::string> line_words;
    std::string why;
    int status;
    if (!script_words(line, line_words, why)) {
      say(path + ":" + std::to_string(number) + ": " + why);
      status = status_usage;
    } else if (line_words.empty()) {
      continue;
    } else {
      status = run_line(line_words, settings);
    }
    // A false verdict (1) is remembered but does not stop the script. With --keep-going, statuses
    // 0, 1, 0, 3 give 1, the first that is not 0; without it the script stops at the last command
    // and returns 3.
    if (status != 0 && first_failure == 0) first_failure = status;
    if (status >= 2 && !keep_going) {
      say(path + ":" + std::to_string(number) + ": stopped here (status " + std::to_string(status) + ")");
      in_script = false;
      return status;
    }
    // Needed for --keep-going, which passes over the status of a stopped command; without this
    // check the next line would still be run.
    if (stop_requested()) {
      in_script = false;
      return status_stopped;
    }
  }
  in_script = false;
  return first_failure;
}

int run_replay(const std::vector<std::string>& words, const command_settings& settings) {
  std::string log, into;
  bool check = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--check") check = true;
    else if (words[i] == "--into" && i + 1 < words.size()) into = words[++i];
    else if (words[i].rfind("--into=", 0) == 0) into = words[i].substr(7);
    else if (log.empty() && !option_word(words[i])) log = words[i];
    else bad_word(words[i], "replay takes LOG --into DIR [--check]");
  }
  if (log.empty() || into.empty()) throw command_error{status_usage, "replay takes LOG --into DIR [--check]"};
  // Checked before the replay starts, so a directory that cannot be used fails before any record
  // is run.
  if (!directory_usable(into)) throw command_error{status_usage, "'" + into + "': not a directory that can be used"};
  return replay_log(log, into, check, settings);
}

// One line of words, with its own global options; -d holds for it alone.
int run_line(const std::vector<std::string>& words, const command_settings& outer) {
  const std::string saved_dir = user_dir_path;
  int status;
  try {
    global_options g = split_global(words);
    command_settings settings = g.settings;
    // Each setting is the line's own or the outer one, so a script line can switch a setting on
    // but not off.
    settings.json = settings.json || outer.json;
    settings.quiet = settings.quiet || outer.quiet;
    settings.no_clobber = settings.no_clobber || outer.no_clobber;
    settings.clock = settings.clock || outer.clock;
    if (!g.directory.empty() && !choose_directory(g.directory)) return status_usage;
    if (g.help || g.words.empty()) return print_help({"help"});
    status = run_command_words(g.words, settings);
  } catch (const command_error& error) {
    say(error.message);
    status = error.status;
  }
  // Reached after a caught command_error too, so a failing command does not leave its directory to
  // the next line.
  if (user_dir_path != saved_dir) set_user_directory(saved_dir);
  return status;
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 32) {
      // Six characters and the closing zero need 7 bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int run_command_words(const std::vector<std::string>& words, const command_settings& settings) {
  if (words.empty()) return print_help({"help"});
  const std::string& name = words[0];
  try {
    // These three are tested ahead of the table, since they have no procedure behind them; a table
    // row with one of these names could not be reached.
    if (name == "help") return print_help(words);
    if (name == "run") return run_script(words, settings);
    if (name == "replay") return run_replay(words, settings);
    const procedure_entry* entry = find_command(name);
    if (entry == nullptr) throw command_error{status_usage, "'" + name + "': no such command (vork help lists them)"};
    // Words are checked before the console starts or a listener is set, so a usage error has
    // nothing to undo.
    const command_args args = parse_command(*entry, words, settings.no_clobber);

    // Set anew on each run, since the lines of a script may differ in --clock.
    clock_mode = settings.clock;
    start_command_console();
    records.clear();
    set_record_listener(keep_record);
    set_message_listener(note_message);
    try {
      // Each way out of this call takes the record listener off, stops the console and ends an
      // open message line, in that order. A new way out must do the same, or the next command of a
      // script would start with this one's state.
      entry->run(args);
    } catch (const console_end_of_input&) {
      set_record_listener(nullptr);
      stop_console();
      end_message_line();
      // The command console has run out of answers for a procedure that asks again, which is
      // reported as a refusal, status 3.
      throw command_error{status_refused, name + ": the procedure asked for more than the command gives"};
    } catch (...) {
      set_record_listener(nullptr);
      stop_console();
      end_message_line();
      // Only a command_error is caught further out in this function; other exceptions leave it,
      // with the console already stopped.
      throw;
    }
    set_record_listener(nullptr);
    stop_console();
    end_message_line();

    bool verdict_false = false;
    int status = status_of_run(verdict_false);
    std::vector<std::string> lines = screen_lines();
    // What a procedure that returns to its menu leaves there ("R.DAV written.").
    const std::string menu_note = take_menu_note();
    if (!menu_note.empty()) lines.push_back(menu_note);
    // A check without a record (Sanity) gives its verdict on its screen.
    bool insane = false;
    for (const std::string& line : lines)
      if (line.size() > 12 && line.compare(line.size() - 12, 12, " is insane.") == 0) insane = true;
    if (records.empty() && status == status_done && insane) status = status_false;
    // Screen lines are the output only when no record was written and the run ended with status 0
    // or 1. Otherwise they are remarks for standard error, which -q does not silence.
    const bool result_lines_out = records.empty() && status <= status_false;
    for (const std::string& line : lines) {
      // With --json or -q such result lines are printed nowhere: the test fails, and the other
      // branch is for the opposite case.
      if (result_lines_out && !settings.json && !settings.quiet) std::printf("%s\n", line.c_str());
      else if (!result_lines_out) std::fprintf(stderr, "%s\n", line.c_str());
    }
    for (const std::string& note : take_command_notes()) std::fprintf(stderr, "%s\n", note.c_str());
    if (settings.json) {
      // Each record becomes an object of its own, and all of them carry the status of the whole
      // run.
      for (const logged_record& r : records) {
        const std::string result = record_result(r.text);
        const bool is_verdict = result == "true" || result == "false";
        // Condat's record carries a verdict on its supervisor too.
        const int verdict = is_verdict                                ? result == "true"
                            : r.text.ends_with("  Controllable.")     ? 1
                            : r.text.ends_with("  Uncontrollable.")   ? 0
                                                                      : -1;
        // For a verdict the text before " = " is no automaton, so result and counts are null. A
        // record ending in "  Controllable." keeps its result name and has a verdict as well.
        print_json(name, is_verdict ? nullptr : &result, counts_of(is_verdict ? nullptr : filed_named(result)),
                   verdict, &r.text, status);
      }
      if (records.empty()) {
        const filed_result* sizes = nullptr;
        // Takes the first automaton filed, as one object has room for one result.
        for (const filed_result& f : filed_results())
          if (f.automaton && sizes == nullptr) sizes = &f;
        const int verdict = noted_verdict() >= 0                       ? noted_verdict()
                            : name == "sanity" && status <= status_false ? status == status_done
                                                                         : -1;
        // A result too large for a file still has its exact counts.
        if (sizes == nullptr && !counted_results().empty()) {
          const counted_result& c = counted_results()[0];
          print_json(name, &c.name, {c.states, c.transitions}, verdict, nullptr, status);
        } else {
          print_json(name, sizes ? &sizes->name : nullptr, counts_of(sizes), verdict, nullptr, status);
        }
      }
    } else if (!settings.quiet) {
      // Only the first line of a record is printed; without a line end, find gives npos and substr
      // keeps the whole text.
      for (const logged_record& r : records) std::printf("%s\n", r.text.substr(0, r.text.find('\n')).c_str());
      for (const counted_result& c : counted_results()) std::printf("%s\n", c.line.c_str());
    }
    // Flushed after each command, so the output of a script appears as its commands finish.
    std::fflush(stdout);
    return status;
  } catch (const command_error& error) {
    say(error.message);
    // Keeps --json output complete when a command fails before it has a result: an unreadable
    // script gives an object for "run" with nulls and status 3.
    if (settings.json) print_json(name, nullptr, {}, -1, nullptr, error.status);
    return error.status;
  }
}

int cli_main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  catch_stop_signals();
  int status;
  try {
    global_options g = split_global(words);
    // Version and help are answered before a directory is chosen, so they work even when the one
    // given cannot be used.
    if (g.version) {
      std::fputs(version_text, stdout);
      return status_done;
    }
    if (g.help) return print_help({"help"});
    if (g.words.empty()) {
      say("a command is missing (vork help lists them)");
      return status_usage;
    }
    if (g.words[0] == "help") return print_help(g.words);
    if (!choose_directory(g.directory)) return status_usage;
    status = run_command_words(g.words, g.settings);
  } catch (const command_error& error) {
    say(error.message);
    status = error.status;
  }
  std::fflush(stdout);
  // A stop requested at any time up to here gives 130, even if the command itself had finished
  // with another status.
  if (stop_requested()) return status_stopped;
  return status;
}
