// Outside programs (Graphviz dot, the picture viewer), started directly with
// an argument vector and never through a shell, so that every character of
// a file name stays part of that name. Their standard input and output are
// /dev/null: they never read the keys or write over the console.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The full path of the first executable `program` in a PATH directory, made
// absolute; empty when there is none.
std::string find_on_path(const std::string& program);

// Runs `path` with `arguments` (argv[0] is the path) in `directory` and
// waits for it. Its exit status, or -1 when it did not exit normally; when it
// could not be started at all, -1 with `start_error` set to the reason (an
// errno value), else `start_error` is 0. `wait_status`, when given, gets the
// status waitpid told (exit status or signal).
//
// The program runs in a process group of its own, which the wait reports as
// progress of the operation "dot" (the seconds it has run); a listener that
// stops the computation ends the whole group first. While it runs, a
// terminating signal ends it too (end_running_program_from_signal).
int run_program(const std::string& path, const std::vector<std::string>& arguments,
                const std::string& directory, int& start_error, int* wait_status = nullptr);

// Ends the program run_program waits for, if any, with everything it
// started, and reaps it. Async-signal-safe: for the handlers of the
// terminating signals.
void end_running_program_from_signal();

// Starts `path` with `arguments` and does not wait. The process id, or -1
// with `start_error` set.
pid_t start_program(const std::string& path, const std::vector<std::string>& arguments,
                    int& start_error);

// Ends a started program: SIGTERM when it still runs, and the process is
// reaped (SIGKILL after a grace period for one that ignores SIGTERM).
void end_program(pid_t pid);
