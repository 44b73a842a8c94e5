// ASCII templates: the ATS (TDS) and AAS (ADS) text forms, their reader and writers.
//
// A template is a text file of sections in a fixed order: a name line, the
// size header ("State ...") and the state count, "Marker states:" and its
// states (or "*"), "Vocal states:" and state/output pairs, "Transitions:" and
// exit/label/entrance triples, for an AAS "Event time bounds:" and
// event/lower/upper triples, and "Forcible events:" with labels (or "*").
// Every line read is counted from 1, comments ("#" in column 1) and empty
// lines included, so that errors can name the line an editor shows. Lines are
// read in pieces of at most 254 characters (each piece counts as a line), a
// CR right before an LF belongs to the line end and takes no room, and a
// last line without a line end is not read.
//
// Nothing here prints: errors come back as codes with line numbers, and the
// texts a dialog shows come back as strings.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "store/model.h"

enum class template_kind { ats, aas };

// collecting: every error of the file, in the order found (filing one
//   template; the dialog shows the first 10).
// first_error: reading ends at the first error (filing all templates).
enum class template_mode { collecting, first_error };

// Codes shared by both message tables that callers may want to test for.
constexpr int template_unexpected_end = 2;  // the file ended before "Forcible events:"
constexpr int template_no_file = 4;         // also: the file could not be opened (no line)

struct template_error {
  int code;               // index into the kind's message table
  long line = -1;         // line number, or -1 (file could not be opened)
  long second_line = -1;  // nondeterminism only: `line` is the earlier
                          // transition's line, `second_line` the current one
};

// Reads the template at `path` (ATS into a tds, AAS into an ads). The
// automaton is cleared first; it describes the template only when the result
// is empty.
//
// Result: the errors found, empty on success. In collecting mode all of them
// in file order (several errors of one line in the order of the checks); in
// first-error mode at most one. A file that cannot be opened or read (a
// directory) gives one error template_no_file with no line number. A template that ends before its
// "Forcible events:" line gives template_unexpected_end with the number of
// lines read, unless another error was found.
//
// Out of memory (the state array of a large size line) throws
// std::bad_alloc; the file is closed on the way out.
std::vector<template_error> parse_template(const std::string& path, template_mode mode,
                                           tds& result);
std::vector<template_error> parse_template(const std::string& path, template_mode mode,
                                           ads& result);

// The message of an error code for the kind, exactly as the error report
// shows it ("Nondeterministic transition" is code 29 for an ATS, 38 for an
// AAS). Codes outside the table give "Internal error".
const char* template_message(template_kind kind, int code);

// One line of the error report, without a line end:
//   "  %s at lines %ld and %ld."   two line numbers (earlier first)
//   "  %s at line %ld."            one line number
//   "  %s"                         none
std::string template_error_text(template_kind kind, const template_error& error);

// Writes the blank template (Create option 2) with `name` on its name line,
// then closes `file`. True when everything was written and the file closed
// cleanly; a null `file` gives false.
bool write_template(template_kind kind, std::FILE* file, const std::string& name);

// Writes the automaton in template form (an ATS for a tds, an AAS for an ads)
// with `name` on its name line; the caller closes `file`. True when no write
// error occurred; a null `file` gives false. The text reads back through parse_template to the same
// states, markers, vocal outputs and transitions; forcible labels and time
// bounds come back when each belongs to a label used on a transition and, for
// an AAS, every used label has a time bound.
bool write_auto_template(std::FILE* file, const std::string& name, const tds& automaton);
bool write_auto_template(std::FILE* file, const std::string& name, const ads& automaton);
