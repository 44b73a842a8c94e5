// The explanation lines of Supcon, Condat and Nonconflict, Supcon's
// --explain and the verify command.
#pragma once

#include <functional>

#include "ops/explain.h"
#include "shell/command_args.h"
#include "shell/requests.h"


// The closing screen's reason for an empty supervisor, at most four lines
// from the message row; the size line follows below them.
void show_supcon_reason(const supcon_explanation& why);
// Below Condat's verdict line: where an uncontrollable supervisor first fails.
void show_condat_culprit(const condat_culprit& culprit);
// Under Nonconflict's "CONFLICTING!": the string after which no state marked
// in both can be reached.
void show_conflict_string(const event_string& events);

// `supcon --explain`: after the run, the states each rule removed and a
// shortest string to one, on standard error.
void print_supcon_explanation(const binary_request& request);

// `verify PLANT SUP [SPEC]`: every property, true or false with its string.
void verify_command(const command_args& args);
