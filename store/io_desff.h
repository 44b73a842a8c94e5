// Binary automaton files: TDS, ADS, control data (DAT) and the legacy DES form.
//
// `base` is the full path without extension (user_dir + name). The extension
// is chosen by the code: ".TDS"/".ADS", or ".DAT" when code is -1. Messages go
// to the error stream exactly as the file layer words them.
#pragma once

#include <string>

#include "store/model.h"

// Writers give the file size, or 0 on failure. The file is written to a
// temporary name in the same directory and renamed when complete.
long write_tds(const tds& automaton, int32_t code, const std::string& base);
long write_ads(const ads& automaton, int32_t code, const std::string& base);

// Readers give 1 when a state array was delivered, else 0 (nothing delivered).
// `code` on entry selects the extension; on return it holds the initial word.
int read_tds(tds& automaton, int32_t& code, const std::string& base);
int read_ads(ads& automaton, int32_t& code, const std::string& base);
// The initial word of the binary file at `path` (full name), read from its
// head without loading it or reporting anything; false when the file cannot
// be read that far. For dialogs that tell control data from an automaton
// before asking more.
bool peek_initial_word(const std::string& path, int32_t& word);
int read_legacy_des(const std::string& base, state_array& states, int32_t& code);

// The legacy layout as the reduction writes it, to the full `path`: banner
// "BOLK DES file. Version 1.0", one automaton block (initial word 0, marker
// states, every state's transitions with k = 0 for a state without any, no
// vocal outputs) and the trailer. Gives the file size, or 0 on failure.
long write_legacy_des(const state_array& states, const std::string& path);

// True when every transition target lies in 0..n-1 and every label is at
// most 999; procedures that compute on an operand refuse one that fails.
bool operand_is_sound(const state_array& states);
