// The one table of procedures: what the menus offer (codes, keys, screen
// labels), the commands of the command line (names, options, help, how the
// words fill the request) and the record names that replay maps back to
// commands.
//
// A procedure appears in one row per menu code; a command that serves more
// than one code (show: SE, SA, SX; both forms) sits on the first of them.
// Rows with no command are menu-only (Create, Display); rows with no menu
// are command-only (ls).
#pragma once

#include "shell/shell_only.h"

#include <span>
#include <string>

#include "shell/command_args.h"

enum class menu_kind { ttg, atg, none };

// Where a menu shows the row's code: row and column of the screen, counted
// from 0. A null text: the code is accepted but not listed.
struct menu_label {
  int row, column;
  const char* text;
};

using command_run = void (*)(const command_args& args);

struct procedure_entry {
  menu_kind menu;
  const char* code;     // one or two keys; "\r" stands for Enter as the second
  void (*dialog)();     // what the menu runs
  menu_label label;
  const char* command;  // the command's name, or nullptr
  // The names the command takes, operands first: "PLANT SPEC OUT".
  // "[NAME]" is optional; "NAME..." repeats.
  const char* names;
  // The options: "--events=L" takes a value, "--mark-all" is a flag.
  const char* options;
  const char* help;     // one line for `vork help`
  const char* example;  // the words after `vork`
  command_run run;
  // The operation names its records carry ("Supcon", "ATrim"), blank-separated.
  const char* records;
  // For a record of the plain form "R = Op(A,B,...)" and its counts, which
  // replay re-runs as the command with those names: the extensions of the
  // operands and of the result. Null for every other form.
  const char* operand_extension = nullptr;
  const char* result_extension = nullptr;
};

std::span<const procedure_entry> procedure_table();
const procedure_entry* find_command(const std::string& name);
// The command that re-runs a record of the operation ("Supcon" -> supcon).
const procedure_entry* command_of_record(const std::string& operation);

// The least and most names the row's command takes (most: -1 unbounded).
int least_names(const procedure_entry& entry);
int most_names(const procedure_entry& entry);
// True when the row's command takes the option; `takes_value` tells its kind.
bool takes_option(const procedure_entry& entry, const std::string& option, bool& takes_value);
