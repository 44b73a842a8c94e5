// Dialog pieces the product procedures share with Supcon: they would sit as
// well in the procedure frame.
#pragma once

#include "shell/names.h"
#include "store/model.h"

// processing_note, remembering the row under the last prompt: the note moves
// the cursor to row 23, and the messages of the run belong under the dialog.
void start_processing();
// Puts the cursor on the row remembered by start_processing, after one
// empty line.
void message_line();
// Refusal of two operands whose forcible events disagree ("TDS" or "ADS"):
// the two messages, return_prompt, and `cancelled` set.
void forcible_refusal(const char* kind);
// Writes the result of a procedure that makes its record itself, unless
// mem_error is set. A failed write shows the out-of-memory report (when the
// writer ran out of memory) or return_prompt, sets `cancelled` and gives false.
bool write_tds_result(const name_slot& result, const tds& automaton);
