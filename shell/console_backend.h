// Console internals shared by the screen model and its backends.
#pragma once

#include "shell/shell_only.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/console.h"

// The one screen model. Every primitive writes here; `dirty_rows` has bit r
// set when row r changed since the terminal last showed it.
struct screen_model {
  char chars[screen_rows][screen_cols];
  uint8_t attrs[screen_rows][screen_cols];
  int row;
  int column;
  uint32_t dirty_rows;
};
extern screen_model screen;
constexpr uint32_t all_rows_dirty = (1u << screen_rows) - 1;

// Blank model, cursor at the top-left, every row dirty.
void reset_screen_model();

// Backend hooks used by the primitives.
void show_screen();    // make the model visible now (terminal only)
int wait_key();        // one decoded key; captures the screen first
void sound_bell();     // audible bell where there is a terminal

// Decodes one key from `bytes` at `pos` by the headless rules and advances
// `pos`. When `complete` is false and an Esc at the end might still begin a
// page sequence, gives -1 and leaves `pos` alone (more input is needed).
int decode_key(const std::string& bytes, std::size_t& pos, bool complete);
