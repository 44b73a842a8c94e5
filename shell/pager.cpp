// Paged listings.
#include "shell/pager.h"

#include <vector>

#include "shell/console.h"

void bottom_prompt(const std::string& text) {
  set_cursor(1, 24);
  clear_to_eol();
  put_text(text);
}

void wait_for_enter() {
  while (read_key() != key_enter) {
  }
}

void page_break(const std::string& text) {
  bottom_prompt(text);
  wait_for_enter();
}

void page_through(const std::function<page_end(std::size_t first)>& draw_page,
                  const std::string& prompt, bool only_esc_ends) {
  page_through_from({0}, draw_page, prompt, only_esc_ends);
}

void page_through_from(std::vector<std::size_t> page_starts,
                       const std::function<page_end(std::size_t first)>& draw_page,
                       const std::string& prompt, bool only_esc_ends) {
  if (page_starts.empty()) page_starts.push_back(0);
  for (;;) {
    page_end end = draw_page(page_starts.back());
    bottom_prompt(prompt);
    for (;;) {
      int key = upper_key(read_key());
      if (key == key_esc) return;
      if ((key == 'D' || key == key_enter) && end.more) {
        page_starts.push_back(end.next);
        break;
      }
      if (key == key_enter && !only_esc_ends) return;
      // On the first page U has nothing to go back to and is ignored.
      if (key == 'U' && page_starts.size() > 1) {
        page_starts.pop_back();
        break;
      }
    }
  }
}
