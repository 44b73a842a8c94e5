// Keyboard entry of automata: Create and the entry steps other procedures share.
#pragma once

#include "shell/shell_only.h"

#include <cstdint>
#include <string>
#include <vector>

#include "shell/list_entry.h"
#include "store/model.h"

enum class entry_kind { tds, ads };

// State count, marker states, transitions and, for a TDS without tick, vocal
// states; `name` heads the entry screens. Esc sets `cancelled` and leaves
// `states` empty; a state array that cannot be had throws std::bad_alloc.
void interactive_entry(state_array& states, entry_kind kind, const std::string& name);
