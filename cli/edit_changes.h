// The change list of an Edit record read back into the edit script that
// writes it: what `vork edit --changes` and the replay of an Edit record run.
//
// The list is the part of the record between "Edit(IN," and the closing
// parenthesis, e.g. "[mark +[1],-[2]],[trans +[0,11,1],-[1,12,0]],rch"; its
// parts stand in the order of the edit's stages (marker states, deleted
// states, forcible events, changed time bounds (ADS), transitions, vocal
// outputs and uniform output changes (TDS), reach), each part at most once.
// A "*" of the dialog was logged as the states it stood for, so the script
// names them one by one; the edit comes to the same automaton and the same
// record.
//
// What an Edit record cannot say is not guessed: a state given two outputs
// ("[voc [1,20],[1,30]]": which came last?) or a label given two different
// bounds is refused. Two things leave no trace in the record at all and are
// run as the dialog's defaults: a new initial state, and (ADS) a visit to the
// transition stage that changed nothing.
#pragma once

#include <string>

#include "ops/edit.h"

// False, with `why` saying what is wrong or cannot be told, when `text` is
// not a change list an Edit (or, with `ads`, an AEdit) record writes.
bool parse_edit_changes(const std::string& text, bool ads, edit_script& script, std::string& why);
