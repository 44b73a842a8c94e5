// A command's words as the procedure table reads them: its names and its
// options, turned into the slots and lists of a request.
//
// Every conversion checks what it converts and throws command_error before
// the request is handed to its run, so a bad word reads and writes nothing.
#pragma once

#include "shell/shell_only.h"

#include <string>
#include <utility>
#include <vector>

#include "shell/names.h"
#include "store/model.h"

// Exit statuses of a command, a script and a replay.
enum command_status {
  status_done = 0,           // done; a verdict that is true
  status_false = 1,          // a verdict that is false
  status_usage = 2,          // unknown command or option, wrong names, a bad number
  status_refused = 3,        // an operand missing or unreadable, a refusal, --no-clobber
  status_out_of_memory = 4,  // out of memory, or a result too large for a file
  status_not_written = 5,    // the result or its record could not be written
  status_stopped = 130,      // SIGINT or SIGTERM: nothing written, no record
};

// Why a command did not run: its exit status and one line naming the word.
struct command_error {
  int status;
  std::string message;
};

struct command_args {
  std::string command;
  std::vector<std::string> names;  // as given, upper-cased
  std::vector<std::pair<std::string, std::string>> options;  // "events", "11,13"; flags ""
  bool no_clobber = false;

  // The i-th name as an operand of the extension: the file must be there.
  name_slot operand(std::size_t i, const char* extension) const;
  // The i-th name as a result: a name that stays in the user directory; with
  // --no-clobber, one that is not taken.
  name_slot result(std::size_t i, const char* extension) const;

  bool flag(const char* option) const;
  // The option's value, or nullptr when it was not given.
  const std::string* value(const char* option) const;

  // Lists of the option (absent: empty). Labels 0 to 999, ascending and
  // distinct as the dialogs keep them; pairs and triples "a:b", "a:b:c".
  event_list labels(const char* option) const;
  pair_list pairs(const char* option, long highest_first, long highest_second) const;
  time_bound_list bounds(const char* option) const;
};

// A usage error (status 2) about `word`.
[[noreturn]] void bad_word(const std::string& word, const std::string& why);

// Checks a name as the console's field takes it: 1 to 20 characters, no "/",
// no blank at either end, nothing that is not printable. Gives it upper-cased.
std::string checked_name(const std::string& word);
// A whole number from lowest to highest; bad_word otherwise.
long checked_number(const std::string& word, long lowest, long highest, const std::string& what);
// "a,b,c" split at commas; "" gives no items.
std::vector<std::string> split_list(const std::string& text, char separator);
