// Start-up configuration: vork.ini, the user directory and the clock mode.
//
// vork.ini holds two lines: the user directory path as it is on disk, and
// "CLOCK n" with the clock mode. It is rewritten at every start, so it always
// names a directory that existed then (or the default) and the current mode.
#pragma once

#include "shell/shell_only.h"

#include <string>

// Where the configuration file lives, chosen once at start.
extern std::string config_path;

// Directory of the running program without a trailing "/", or "" when
// /proc/self/exe cannot be read.
std::string program_directory();
// Current working directory, or "" when it cannot be found.
std::string current_directory();
// vork.ini beside the program; in `cwd` when the program's path is unknown.
std::string config_file_path(const std::string& cwd);

// True when `path` names a directory the program may enter.
bool directory_usable(const std::string& path);
// Sets user_dir_path and user_dir ("/" added unless the path ends with one).
void set_user_directory(const std::string& path);

// Reads `ini_path`, falls back to cwd + "/USER" when the file is missing or
// names a directory that no longer exists, sets the user directory and
// clock_mode, and rewrites the file. A write failure is not reported.
void load_configuration(const std::string& ini_path, const std::string& cwd);
// The same without rewriting the file, for the command line.
void read_configuration_only(const std::string& ini_path, const std::string& cwd);
// Writes the user directory path and the clock mode; false on failure.
bool write_configuration(const std::string& ini_path);
// Main menu C: switches the clock mode; vork.ini is not rewritten here.
void toggle_clock_mode();
