// The nondeterminism check and the tick test.
#include "shell/checks.h"

#include "shell/console.h"
#include "shell/frame.h"
#include "shell/pager.h"

namespace {

// The nondeterminism listing pages before it would reach the legend rows.
constexpr int listing_last_row = 20;
// A printed triple takes at least 19 columns, brackets and the two trailing blanks included, so
// four take 76.
constexpr int triples_per_line = 4;

void list_nondeterministic(const triple_list& triples) {
  put_text("Nondeterministic transitions: ");
  new_line();
  int on_line = 0;
  for (std::size_t i = 0; i < triples.size(); ++i) {
    // A change of event starts a new row, so the competing targets of one event stand together.
    // Testing on_line avoids an empty row when the previous triple has just filled its line and
    // already broken it.
    if (i > 0 && triples[i].event != triples[i - 1].event && on_line > 0) {
      new_line();
      on_line = 0;
    }
    // Tested before a triple is written, so a full page waits for the user and the heading is
    // repeated before the listing goes on. on_line restarts because the cursor is then on a fresh
    // row.
    if (cursor_row() >= listing_last_row) {
      page_break("Press <Enter> to page transitions  ");
      clear_screen();
      esc_hint();
      new_line();
      put_text("Nondeterministic transitions: ");
      new_line();
      on_line = 0;
    }
    put_format("[%5ld,%3d,%5ld]  ", static_cast<long>(triples[i].from), triples[i].event,
               static_cast<long>(triples[i].to));
    if (++on_line == triples_per_line) {
      new_line();
      on_line = 0;
    }
  }
}

}  // namespace

// Looks at runs of adjacent transitions with equal events, so it relies on a state's list keeping
// equal events together.
triple_list nondeterministic_transitions(const state_array& states) {
  triple_list triples;
  for (std::size_t s = 0; s < states.size(); ++s) {
    const std::vector<des_tran>& trans = states[s].trans;
    std::size_t i = 0;
    while (i < trans.size()) {
      std::size_t j = i + 1;
      while (j < trans.size() && trans[j].event == trans[i].event) ++j;
      // With events 11, 11, 13 the first run is i = 0, j = 2 and both its transitions are
      // recorded; the run of 13 has length 1 and adds nothing. A repeated event counts even when
      // its targets are equal.
      if (j - i >= 2)
        for (std::size_t k = i; k < j; ++k)
          insert_triple(triples, static_cast<int32_t>(s), trans[k].event, trans[k].target);
      i = j;
    }
  }
  return triples;
}

void check_nondeterminism(int& cancel_flag, const state_array& states, const std::string& name,
                          bool wait_at_end) {
  clear_screen();
  esc_hint();
  new_line();
  put_format("Check %s for nondeterminism?  (y/*n)  ", name.c_str());
  int key = read_answer_key();
  if (key == key_enter) new_line();
  if (key == key_esc) {
    cancel_flag = 1;
    return;
  }
  // Any key but y or Y means no, Enter included, and returns without the closing wait even when
  // wait_at_end is set.
  if (key != 'y' && key != 'Y') return;
  triple_list triples = nondeterministic_transitions(states);
  new_line();
  if (triples.empty()) {
    put_format("%s is OK.", name.c_str());
  } else {
    put_format("WARNING: %s is nondeterministic!", name.c_str());
    new_line();
    list_nondeterministic(triples);
    // The listing may end on a row where the next page would have started; clearing first gives
    // the advice below room of its own.
    if (cursor_row() >= listing_last_row) {
      clear_screen();
      esc_hint();
    }
    new_line();
    put_format("Please revise %s using the editor.", name.c_str());
    new_line();
  }
  if (wait_at_end) page_break("Press <Enter> to continue  ");
}

int has_tick(const state_array& states) {
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (t.event == tick_event) return 1;
  return 0;
}

// The wait for Enter comes before `cancelled` is set, so the message stays readable until the user
// has answered it.
void tick_refusal() {
  set_cursor(1, 16);
  put_text("There are either TICKs in your TDS (operation not defined)");
  new_line();
  put_format("or you used %d as event label which is reserved for TICK", 0);
  new_line();
  put_text("In the latter case you can use Convert to remap event labels.");
  return_prompt();
  current_run().cancelled = 1;
}
