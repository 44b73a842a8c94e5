// Paged listings.
#include "shell/pager.h"

#include <cstring>
#include <vector>

#include "shell/console.h"

// Clearing to the end of the line comes first, so a prompt shorter than the last one leaves none
// of the old text behind it.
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

page_move read_page_move(const page_keys& keys, bool more, bool can_go_back, int& key,
                         const std::function<page_move(int key)>& claim) {
  // Both bounds on k matter to strchr: it would find 0 at the end of any set, and it narrows its
  // argument to a char, so a key code of 324 (256 + 68) would pass for 'D'.
  auto among = [](int k, const char* set) {
    return k > 0 && k < 256 && std::strchr(set, k) != nullptr;
  };
  for (;;) {
    const int typed = read_key();
    key = keys.fold_case ? upper_key(typed) : typed;
    if (key == key_esc) return page_move::end;
    if (among(key, keys.forward) && more) return page_move::forward;
    if (among(key, keys.back) && can_go_back) return page_move::back;
    // A forward or back key that cannot turn now falls through to here, so a claim can give it
    // another meaning; an empty claim must not be called.
    if (claim) {
      const page_move claimed = claim(key);
      if (claimed != page_move::ignored) return claimed;
    }
  }
}

void page_through(const std::function<page_end(std::size_t first)>& draw_page,
                  const std::string& prompt, bool only_esc_ends) {
  page_through_from({0}, draw_page, prompt, only_esc_ends);
}

void page_through_from(std::vector<std::size_t> page_starts,
                       const std::function<page_end(std::size_t first)>& draw_page,
                       const std::string& prompt, bool only_esc_ends) {
  if (page_starts.empty()) page_starts.push_back(0);
  // The starts after the first page up to the one shown; on the first page
  // U is ignored.
  page_stack<std::size_t> pages;
  // With starts {0, 20, 40} the stack holds {20, 40} and page 40 is drawn; U pops 40 and shows 20,
  // a second U shows 0, and after that U is ignored.
  pages.left.assign(page_starts.begin() + 1, page_starts.end());
  std::size_t first = page_starts.back();
  for (;;) {
    page_end end = draw_page(first);
    bottom_prompt(prompt);
    int key = 0;
    // Enter is a forward key, so it reaches the claim only on the last page, where it ends the
    // listing unless only_esc_ends. The claim gives nothing but end or ignored, so a move that is
    // neither end nor forward is back.
    const page_move move = read_page_move({"D\r", "U", true}, end.more, pages.can_go_back(), key,
                                          [&](int k) {
                                            return k == key_enter && !only_esc_ends
                                                       ? page_move::end
                                                       : page_move::ignored;
                                          });
    if (move == page_move::end) return;
    if (move == page_move::forward) {
      pages.forward(end.next);
      first = end.next;
    } else {
      first = pages.back();
    }
  }
}
