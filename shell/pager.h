// Paged listings: every listing longer than a screen pages through here.
//
// A listing is drawn a page at a time by the caller, who knows its layout.
// The pager keeps the starts of the pages passed (page_stack), so paging back
// retraces them exactly, and reads the keys (read_page_move): one key loop
// for every listing, each giving its own keys for forward and back and
// claiming any further keys it has (Show's table letters).
//
// page_through is the whole course for a listing of numbered items: D or
// Enter turns forward, U goes back a page, Esc ends. Enter on the last page
// ends the listing too, unless `only_esc_ends` (the intro, read to its end,
// is left with Esc alone).
#pragma once

#include "shell/shell_only.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Where a drawn page ended: the index of the first item not shown, and
// whether a further page exists.
struct page_end {
  std::size_t next;
  bool more;
};

// Draws the page starting at item `first` (the whole screen) and tells where
// it ended; `prompt` then goes on the bottom row.
void page_through(const std::function<page_end(std::size_t first)>& draw_page,
                  const std::string& prompt, bool only_esc_ends = false);

// The same, opening at the last of `page_starts` (ascending, the first 0)
// as if the pages before it had been turned: U goes back through them.
void page_through_from(std::vector<std::size_t> page_starts,
                       const std::function<page_end(std::size_t first)>& draw_page,
                       const std::string& prompt, bool only_esc_ends = false);

// The starts of the pages already left, the current page's last.
template <class Position>
struct page_stack {
  std::vector<Position> left;
  bool can_go_back() const { return !left.empty(); }
  void forward(const Position& here) { left.push_back(here); }
  // The start of the page before: the first page starts at Position{}.
  Position back() {
    left.pop_back();
    return left.empty() ? Position{} : left.back();
  }
};

enum class page_move {
  forward,  // to the next page
  back,     // to the page before
  end,      // Esc: the listing is left
  claimed,  // a key the caller's claim took
  ignored   // what a claim gives for a key it does not want
};

// The keys of one listing. Letters are compared as typed unless
// `fold_case`; Page Down and Page Up arrive as D and U.
struct page_keys {
  const char* forward;  // e.g. "D\r"
  const char* back;     // e.g. "U"
  bool fold_case;
};

// Reads keys until one moves: Esc ends; a forward key turns forward while
// `more`; a back key turns back when `can_go_back`; every other key is
// offered to `claim`, which may take it (the key is then in `key`).
page_move read_page_move(const page_keys& keys, bool more, bool can_go_back, int& key,
                         const std::function<page_move(int key)>& claim = {});

// Replaces the bottom row with `text`.
void bottom_prompt(const std::string& text);
// Waits for Enter; every other key is ignored.
void wait_for_enter();
// A listing that flows forward only: `text` on the bottom row, wait for Enter.
void page_break(const std::string& text);
