// Paged listings: every listing longer than a screen pages through here.
//
// A listing is drawn a page at a time by the caller, who knows its layout;
// the pager keeps the starts of the pages passed, so paging back retraces
// them exactly, and reads the keys: D or Enter turns forward, U goes back a
// page, Esc ends. Enter on the last page ends the listing too, unless
// `only_esc_ends` (the intro, read to its end, is left with Esc alone).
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

// Replaces the bottom row with `text`.
void bottom_prompt(const std::string& text);
// Waits for Enter; every other key is ignored.
void wait_for_enter();
// A listing that flows forward only: `text` on the bottom row, wait for Enter.
void page_break(const std::string& text);
