// The command line: `vork COMMAND ...` runs one procedure without a screen,
// with the same files and records as the console's dialog for the same answers.
#pragma once

#include <string>
#include <vector>

#include "shell/command_args.h"

// Settings of one command line that hold for every command it runs.
struct command_settings {
  bool json = false;        // one JSON object per result on stdout
  bool quiet = false;       // no record lines on stdout
  bool no_clobber = false;  // refuse an existing result
  bool clock = false;       // computing times in the records
};

// `text` as a JSON string, quotes included.
std::string json_string(const std::string& text);

// `argv` as main receives it; the status to exit with.
int cli_main(int argc, char** argv);

// One command, given as the words after `vork` and its global options
// (`{"supcon", "PLANT", "BUF1", "SUP"}`), run in the current user directory
// (user_dir). Prints its output lines; gives its status.
int run_command_words(const std::vector<std::string>& words, const command_settings& settings);
