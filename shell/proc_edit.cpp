// Procedure Edit: the interactive editor of a TDS or an ADS. The dialog
// applies each part of the edit to a copy as the user finishes it, so that
// every table and check shows the automaton as edited so far, and gathers
// the entries into the request; the run replays them on the file.
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "ops/edit.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "shell/checks.h"
#include "shell/console.h"
#include "shell/edit_tables.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// Esc at any question or entry of the dialog: `cancelled` is set and the
// dialog unwinds to its start.
struct edit_escape {};

// The flag is set before the throw, so whoever sees the dialog fail also finds the run cancelled.
// The exception is caught in edit_dialog::run, so this may be called only from steps inside its
// try block.
void escape() {
  current_run().cancelled = 1;
  throw edit_escape{};
}

// Turns the false of a list entry into the same unwinding as escape(), without touching
// `cancelled` itself. Every list entry of the dialog goes through it; a result left unchecked
// would let the dialog carry on after Esc.
void entered(bool completed) {
  if (!completed) throw edit_escape{};
}

// "(*y/n)": yes unless n or N.
bool ask_yes(const std::string& question) {
  // Each caller leaves its part when this gives true, so Enter or a stray key keeps the list as it
  // stands and only n or N opens it for editing.
  esc_hint();
  put_text(question);
  int key = read_answer_key();
  if (key == key_esc) escape();
  return key != 'n' && key != 'N';
}

// "(y/*n)": no unless y or Y.
bool ask_no(const std::string& question) {
  // The counterpart of ask_yes for steps that change more: uniform output changes, deleting states
  // and the reachable reduction all need an explicit y, and a stray key declines them.
  esc_hint();
  put_text(question);
  int key = read_answer_key();
  if (key == key_esc) escape();
  return key == 'y' || key == 'Y';
}

// A prompt's number; Esc unwinds. The key is read once the prompt has run.
long asked(long value, const int& key) {
  // `key` is a reference because the prompt that sets it runs as the other argument of the same
  // call. Taken by value, it might be copied before the prompt had run.
  if (key == key_esc) escape();
  return value;
}

// A part starts on a cleared screen when its first lines would reach the
// legend rows.
void make_room(int rows) {
  // With 4 rows, a part starting at row 17 stays (17 + 4 = 21), while one at row 18 gets a cleared
  // screen.
  if (cursor_row() + rows > 21) clear_screen();
}

void next_row() {
  set_column(0);
  new_line();
}

std::string format_text(const char* format, const std::string& name) {
  // Room for the format, the name and the closing zero. The format must hold one %s and no other
  // conversion: its two characters give way to the name, so "of %s" (5) with "AB" (2) gets 8 bytes
  // and needs 6.
  std::vector<char> text(std::string(format).size() + name.size() + 1);
  std::snprintf(text.data(), text.size(), format, name.c_str());
  return text.data();
}

// An output field: 1 to 9 pass the field and are refused by the dialog.
std::function<long(int&, const std::vector<long>&)> output_in() {
  return [](int& key, const std::vector<long>&) {
    return ask_number(key, -1, max_user_event, "Outputs are 0 (silent) or 10 to 999.");
  };
}

std::string edit_state_note() { return range_note("States", -1, max_edit_state); }

// Lines of instructions above an entry, begun on a cleared screen when
// little room is left. When the entries reach the bottom the lines are
// redrawn at the top, and everything that stood above the entries goes.
struct entry_text {
  std::vector<std::string> lines;
  int top = 0;
  void show() {
    // `top` is taken after the possible clearing, so rows() counts from where the lines really
    // stand: 3 lines shown from row 5 give 8. Call show() before rows().
    if (cursor_row() > 12) clear_screen();
    top = cursor_row();
    put_lines(lines);
  }
  // Clearing wipes the Esc hint as well, so it is put back with the lines.
  void redraw() const {
    clear_screen();
    put_lines(lines);
    esc_hint();
  }
  // Rows an entry's heading takes, from the top of the screen.
  int rows() const { return top + static_cast<int>(lines.size()); }
};

// A transition row as entered: source ("*" for every state), label, target.
edit_transition transition_of(const std::vector<long>& v) {
  // The entry's mark for "*" is translated to the one the edit operations use. A row of "*", 11, 3
  // becomes all_states, 11, 3; the order of `v` is that of the fields in transition_fields.
  return {v[0] == all_entry ? all_states : static_cast<int32_t>(v[0]), static_cast<uint16_t>(v[1]),
          static_cast<int32_t>(v[2])};
}

// An ADS has no tick: its labels start at 1, as when it was created.
template <class A>
std::function<long(int&, const std::vector<long>&)> edit_event_field() {
  if constexpr (std::is_same_v<A, ads>)
    return [](int& key, const std::vector<long>&) { return ask_event_label(key); };
  else
    return number_in("Event labels", -1, max_user_event);
}

// Holds one editing session. Each accepted entry is applied to `automaton`, so later tables and
// checks see it, and is also stored in request.script, from which run_edit repeats the edit on a
// fresh reading of the file. A new kind of edit must do both, or the result will differ from what
// the user was shown.
template <class A>
struct edit_dialog {
  const automaton_form<A>& form;
  edit_request& request;
  A automaton;  // as edited so far
  // The number of states as read from the file. It is set once in run() and does not grow when new
  // transitions bring in new states.
  int32_t load_count = 0;
  // Needed by the edit operations while the dialog runs, but not passed on: run_edit fills a log
  // of its own, and the record is made from that one.
  edit_log log;

  // The result's name, which is settled only after ask_result_or_same; earlier messages in run()
  // use the operand's name instead.
  const std::string& name() const { return request.result.name; }
  edit_script& script() { return request.script; }
  state_array& states() { return automaton.states; }
  long count() const { return static_cast<long>(automaton.states.size()); }

  // --- Marker states ------------------------------------------------------------

  void marker_states() {
    make_room(4);
    put_text(format_text("List of marker states of %s is currently: ", name()));
    marker_table(states());
    next_row();
    if (ask_yes("OK?  (*y/n)  ")) return;
    entry_text mark{{"Enter states of " + name() + " to be newly marked.  New states not in",
                           "current structure may be listed if required (type -1 to quit).",
                           "To mark all states, enter '*':"}};
    mark.show();
    list_fields fields = first_field(create_list_layout);
    entered(enter_states(fields, max_edit_state, [&] { mark.redraw(); }, [&](long state) {
      const int32_t s = state == all_entry ? all_states : static_cast<int32_t>(state);
      // Applied to the copy first and then stored, so the script holds the marks in the order
      // typed, which is the order of their effect here.
      mark_edit_state(states(), log, s);
      script().marks.push_back(s);
      return true;
    }));
    next_row();
    entry_text unmark{{"Enter old marker states to be unmarked (type -1 to quit).",
                             "To unmark all states, enter '*':"}};
    unmark.show();
    fields = first_field(create_list_layout);
    entered(enter_states(fields, max_edit_state, [&] { unmark.redraw(); }, [&](long state) {
      const int32_t s = state == all_entry ? all_states : static_cast<int32_t>(state);
      // A refused state is reported and stays out of the script, so the run replays only entries
      // that worked here.
      if (!unmark_edit_state(states(), log, s)) {
        // The fixed text takes 41 characters and a long at most 20, so with the closing zero the
        // message needs no more than 62.
        char text[64];
        std::snprintf(text, sizeof text, "Marker state %ld is illegal, please reenter!", state);
        field_message(fields, text);
        return true;
      }
      script().unmarks.push_back(s);
      // False is given only after "*", when no marker state is left to name; a single state,
      // accepted or refused, gives true.
      return s != all_states;
    }));
    next_row();
  }

  // --- Transitions --------------------------------------------------------------

  std::vector<row_field> transition_fields(long highest_source, long highest_target) const {
    // Builds the three columns shared by adding and deleting. The callers pass different upper
    // limits for the states, so these are parameters rather than constants.
    return {{0, " Source state:  ",
             [highest_source](int& key, const std::vector<long>&) {
               // The number is read before `key` is looked at, since the prompt sets the key. "*"
               // replaces the number by all_entry, which transition_of later recognises.
               long state = ask_state_or_all(key, highest_source);
               return key == '*' ? all_entry : state;
             }},
            {25, "Event label:  ", edit_event_field<A>()},
            {50, "Target state:  ", number_in("States", -1, highest_target)}};
  }

  void transitions() {
    clear_screen();
    put_format("# transitions in %s is currently %ld", name().c_str(),
               count_transitions(states()));
    next_row();
    if (ask_yes("Current transition list OK?  (*y/n)  ")) return;
    // Set as soon as the user declines the current list, even if no row follows. For an ADS, run()
    // passes it on to cut_side_list.
    script().transitions_edited = true;
    entry_text add{{"Enter new transitions to adjoin.",
                          "To add multiple transitions, enter * for Source state.",
                          "New source or target states may be introduced as needed;",
                          "type -1 to quit:"}};
    add.show();
    // States are numbered from 0, so a highest number of max_edit_state - 1 lets this entry
    // introduce at most max_edit_state states. The deletion below accepts one number more.
    entered(enter_rows(add.rows(), [&] { put_lines(add.lines); },
                       transition_fields(max_edit_state - 1, max_edit_state - 1),
                       [&](const std::vector<long>& v) {
                         const edit_transition t = transition_of(v);
                         add_edit_transition(states(), load_count, log, t);
                         script().added.push_back(t);
                       }));
    next_row();
    entry_text remove{{"Enter old transitions to delete.",
                             "To delete multiple transitions, enter * for Source state (type -1 "
                             "to quit):"}};
    remove.show();
    entered(enter_rows(remove.rows(), [&] { put_lines(remove.lines); },
                       transition_fields(max_edit_state, max_edit_state),
                       [&](const std::vector<long>& v) {
                         const edit_transition t = transition_of(v);
                         // Checked before anything is deleted: -1 means the row is acceptable, any
                         // other value is the source state to name in the message. A refused row
                         // changes neither the copy nor the script.
                         const int32_t illegal = illegal_deletion_state(states(), t);
                         if (illegal != -1) {
                           put_format("Source state %ld is illegal, please reenter!",
                                      static_cast<long>(illegal));
                           next_row();
                           return;
                         }
                         delete_edit_transition(states(), log, t);
                         script().removed.push_back(t);
                       }));
    next_row();
  }

  // --- Forcible events ------------------------------------------------------------

  // Labels side by side until -1, each read by `ask`.
  std::vector<uint16_t> labels_entered(entry_text text,
                                       const std::function<long(int&)>& ask) {
    // `text` is a copy because show() records in it where the lines were drawn, and redraw() later
    // uses the same object.
    text.show();
    std::vector<uint16_t> labels;
    list_fields fields = first_field(create_list_layout);
    entered(enter_fields(fields, [&] { text.redraw(); }, ask, [&](long label) {
      // The cast keeps only 16 bits, so `ask` must itself limit what it returns. Repeated labels
      // are kept as typed.
      labels.push_back(static_cast<uint16_t>(label));
      return true;
    }));
    next_row();
    return labels;
  }

  // The list is a parameter because the two kinds keep it differently: a TDS has a list of its
  // own, while for an ADS run() derives it from the time bounds.
  void forcible_events(const event_list& forcible) {
    make_room(4);
    put_text(format_text("List of forcible events of %s is currently: ", name()));
    forcible_table(forcible);
    next_row();
    if (ask_yes("OK?  (*y/n)  ")) return;
    // Taken from the copy after transitions() has run, so a label introduced a moment ago can be
    // made forcible.
    const event_list used = used_events(states());
    const std::vector<uint16_t> added = labels_entered(
        {{format_text("Enter new forcible events of %s (type -1 to quit):", name())}},
        [&](int& key) {
          return ask_listed_event(key, max_edit_state, used,
                                  "Forcible events are labels on transitions, not 0.");
        });
    entry_text old_text{{"Enter old forcible events to delete (type -1 to quit):"}};
    std::vector<uint16_t> deleted;
    // Only a TDS has a list to check the deletions against. It is still the list from before this
    // part, so a label just typed as new is not in it.
    if constexpr (std::is_same_v<A, tds>)
      deleted = labels_entered(old_text, [&](int& key) {
        return ask_listed_event(key, max_edit_state, automaton.forcible,
                                "Only forcible events can be deleted.");
      });
    else
      // Any label may be named, but only labels: a larger number would be
      // taken modulo 2^16 for some other label.
      deleted = labels_entered(old_text, [](int& key) {
        return ask_number(key, -1, max_user_event, tds_label_note());
      });
    // Both lists are applied in one call once both are complete; Esc during the second leaves the
    // copy without the first.
    edit_forcible(automaton, log, added, deleted);
    script().forcible_added = added;
    script().forcible_deleted = deleted;
  }

  // --- Vocal outputs (TDS) ------------------------------------------------------------

  void illegal_vocalization() {
    put_text("This vocalization is illegal; please reenter");
    next_row();
  }

  void vocal_outputs() {
    make_room(4);
    put_text(format_text("List of vocal states of %s is currently:", name()));
    vocal_table(states());
    next_row();
    if (ask_yes("OK?  (*y/n)  ")) return;
    if (ask_no("Make uniform alteration in a vocal state output?  (y/*n)  ")) {
      entry_text uniform{{"Enter list of vocal state output pairs.",
                                "To make all states with Old output silent, enter 0 for New output.",
                                "Type -1 to quit:"}};
      uniform.show();
      std::vector<pair_entry> pairs;
      entered(enter_rows(uniform.rows(), [&] { put_lines(uniform.lines); },
                         {{0, "Old output:  ", output_in()}, {25, "New output:  ", output_in()}},
                         [&](const std::vector<long>& v) {
                           // Either output being illegal drops the whole pair, and the user types
                           // both again.
                           if (illegal_output(v[0]) || illegal_output(v[1]))
                             illegal_vocalization();
                           else
                             pairs.push_back({static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1])});
                         }));
      // The pairs are gathered first and applied together when the list ends, not row by row, and
      // the script keeps the same list.
      edit_uniform_outputs(states(), log, pairs);
      script().uniform = pairs;
      clear_screen();
    }
    entry_text outputs{{"For each state output to be altered, enter state and new output.",
                              "To make State silent, enter Output 0.", "Type -1 to quit:"}};
    outputs.show();
    entered(enter_rows(outputs.rows(), [&] { put_lines(outputs.lines); },
                       {{0, " State:  ", number_in("States", -1, max_edit_state)},
                        {25, "Vocal Output:  ", output_in()}},
                       [&](const std::vector<long>& v) {
                         // Refused before the copy or the script is touched. Returning the call is
                         // only a short way out of a handler that gives nothing back.
                         if (illegal_output(v[1])) return illegal_vocalization();
                         set_edit_output(states(), log, static_cast<int32_t>(v[0]),
                                         static_cast<uint16_t>(v[1]));
                         script().outputs.push_back(
                             {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1])});
                       }));
    next_row();
  }

  // --- Time bounds (ADS) -------------------------------------------------------------

  void time_bounds() {
    make_room(4);
    put_text(format_text("List of time bounds of events of %s is currently:", name()));
    time_bound_table(automaton.bounds);
    next_row();
    if (ask_yes("OK?  (*y/n)  ")) return;
    entry_text text{{"For events time bounds to be altered, enter event and new time bounds.",
                           "   Lower Time Bound      : RETURN signifies 0",
                           "   Upper Time Bound      : RETURN signifies Infinity", "Type -1 to quit:"}};
    text.show();
    // The bounds that may be changed are those of labels still on transitions, so this must come
    // after the transitions part.
    const event_list used = used_events(states());
    entered(enter_rows(
        text.rows(), [&] { put_lines(text.lines); },
        {{0, " Event:  ",
          [&](int& key, const std::vector<long>&) {
            return ask_listed_event(key, max_user_event, used, "Events are labels on transitions.");
          }},
         {20, "Low:  ", [](int& key, const std::vector<long>&) { return ask_bound_or_default(key, 0, 0); }},
         {40, "Upper:  ",
          [](int& key, const std::vector<long>& before) -> long {
            // `before` holds the fields already read in this row: the event, then the lower bound.
            // A controllable event has no upper bound to choose, so the field is filled with Inf
            // and no key is read.
            if (is_controllable(static_cast<unsigned>(before[0]))) {
              put_text("Inf");
              return max_time_bound;
            }
            // The lower bound just typed is the least value accepted: after Low 3 the upper bound
            // must be 3 or more, and Enter alone gives infinity.
            return ask_bound_or_default(key, before[1], max_time_bound);
          }}},
        [&](const std::vector<long>& v) {
          const edit_bound bound{static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                 static_cast<uint16_t>(v[2])};
          set_edit_bound(automaton, log, bound);
          script().bounds.push_back(bound);
        }));
    next_row();
  }

  // --- Deleting states ----------------------------------------------------------------

  // Asks until the answer names a kept state; nothing is asked when no
  // state is kept.
  void ask_new_initial(const state_list& deleted) {
    // Reset first, because an earlier choice may be the very state now being deleted. If no state
    // is kept it stays 0, which run() takes as no relabelling.
    script().new_initial = 0;
    if (!has_kept_state(states(), deleted)) return;
    for (;;) {
      continue_screen();
      put_text("Please enter the new initial state ....  ");
      int key = 0;
      long state = asked(ask_number(key, -1, max_edit_state, edit_state_note()), key);
      next_row();
      // `deleted` already holds the state that led to this question, so neither it nor any state
      // deleted earlier can be chosen.
      if (is_kept_state(states(), deleted, static_cast<int32_t>(state))) {
        script().new_initial = static_cast<int32_t>(state);
        return;
      }
      continue_screen(2);
      put_format("State %ld is not in %s!", state, name().c_str());
      next_row();
    }
  }

  // A full screen is cleared before an entry or a message would reach the
  // legend rows: `rows` is what must fit, a message and the entry after it
  // (the message is read at that entry, so it is never cleared before).
  void continue_screen(int rows = 1) {
    // With one row needed, row 19 still fits and row 20 clears the screen; with two, row 18 fits
    // and row 19 clears.
    if (cursor_row() + rows <= 20) return;
    clear_screen();
    put_text(format_text("Continue to enter states of %s to delete (type -1 to quit):", name()));
    next_row();
  }

  void deleted_states() {
    make_room(4);
    if (!ask_no(format_text("Delete any states from %s?  (y/*n)  ", name()))) return;
    put_lines({format_text("Enter states of %s to delete", name()), "To quit, enter -1"});
    state_list deleted;
    for (;;) {
      continue_screen();
      int key = 0;
      const long state = asked(ask_number(key, -1, max_edit_state, edit_state_note()), key);
      next_row();
      // Ends the part with the states only gathered. run() deletes them afterwards in one step, so
      // every number typed here refers to the same numbering.
      if (state == -1) return;
      const int32_t s = static_cast<int32_t>(state);
      continue_screen();
      // Compared with the copy's present size, so states brought in by new transitions can be
      // deleted too.
      if (state >= count()) {
        continue_screen(2);
        put_format("State %ld is not in %s!", state, name().c_str());
        next_row();
        continue;
      }
      // The local list answers which states are kept, while the script takes each accepted entry
      // in the order typed, repeats included.
      insert_state(deleted, s);
      script().deleted.push_back(s);
      if (s == 0) {
        continue_screen(2);
        put_text("Former initial state 0 will be deleted.");
        next_row();
        ask_new_initial(deleted);
      } else if (s == script().new_initial) {
        // Reached when the replacement itself is deleted: after 0 is deleted and 3 chosen,
        // deleting 3 asks again. State 0 was dealt with above, so a new_initial of 0, meaning none
        // chosen, cannot match here.
        continue_screen(2);
        put_format("New initial state %ld will be deleted.", state);
        next_row();
        ask_new_initial(deleted);
      }
    }
  }

  // --- The whole dialog -------------------------------------------------------------

  bool run() {
    const std::string kind = form.kind;
    title_screen("EDIT", kind + "2 = EDIT (" + kind + "1)");
    if (!ask_operand(request.operand, form, "Enter " + kind + "1 to be edited ....  ")) return false;
    if (!read_operand(request.operand, form, automaton)) return false;
    // An initial state of -1 marks control data. It is refused before a result name is asked for.
    if (automaton.initial == -1) {
      put_text(format_text("%s IS A CONTROL DATA FILE, AND CANNOT BE EDITED!", request.operand.name));
      return_prompt();
      current_run().cancelled = 1;
      return false;
    }
    load_count = static_cast<int32_t>(count());
    if (!ask_result_or_same("Assign new name to " + request.operand.name + "?   (*y/n)   ",
                            request.operand, request.result, form.extension,
                            "Enter new name of " + kind + "2 ....  "))
      return false;
    // Everything that can throw edit_escape stands inside this block. The questions before it
    // report Esc by returning false.
    try {
      put_format("# states assigned to %s is %ld.", name().c_str(), count());
      next_row();
      marker_states();
      transitions();
      if constexpr (std::is_same_v<A, tds>) {
        // Comes between the transitions and the forcible events, so that the table shown next fits
        // the transitions as edited.
        cut_side_list(automaton);
        forcible_events(automaton.forcible);
        // Tested on the edited copy: a tick added or removed in the transitions part decides
        // whether vocal outputs are offered.
        if (!has_tick(states())) vocal_outputs();
      } else {
        cut_side_list(automaton, script().transitions_edited);
        forcible_events(forcible_labels(automaton.bounds));
        time_bounds();
      }
      deleted_states();
      // Must follow the parts above, whose entries use the state numbers from before the deletion.
      // The determinism check below then sees only the states that remain.
      delete_edit_states(automaton, log, script().deleted, script().new_initial);
      if constexpr (std::is_same_v<A, tds>) {
        check_nondeterminism(current_run().cancelled, states(), name(), true);
        if (current_run().cancelled) return false;
      }
      clear_screen();
      if (script().new_initial != 0) {
        put_text(format_text("%s will be recoded with initial state relabelled to 0.", name()));
        next_row();
      }
      // Only the answer is stored; the copy is not reduced here, and the run receives the wish
      // through the script.
      script().reach = ask_no("Do you want the edited " + kind + " reachable?  (y/*n)  ");
    } catch (const edit_escape&) {
      // Esc ends like a refused question: the dialog gives false. Other exceptions, such as a
      // failed allocation, pass through.
      return false;
    }
    return true;
  }
};

// --- The record -------------------------------------------------------------------

// "+[a]", "-[f,e,t]": an entry added or deleted.
std::string signed_entry(char sign, std::initializer_list<long> values) {
  std::string entry(1, sign);
  entry += tuple_text(values);
  return entry;
}

// "[head +[a],+[b],-[c]]", or "" when both lists are empty.
template <class List>
std::string change_part(const std::string& head, const List& added, const List& deleted) {
  // The lists are tested here, so callers may pass empty ones and let add_if drop the part.
  // Additions are listed before deletions, whatever order they were typed in.
  if (added.empty() && deleted.empty()) return "";
  std::vector<std::string> entries;
  for (long v : added) entries.push_back(signed_entry('+', {v}));
  for (long v : deleted) entries.push_back(signed_entry('-', {v}));
  return entries_part(head, entries);
}

void add_triples(std::vector<std::string>& entries, char sign, const triple_list& list) {
  for (const triple_entry& t : list)
    entries.push_back(signed_entry(sign, {static_cast<long>(t.from), t.event, static_cast<long>(t.to)}));
}

// Unlike change_part this does not test for an empty list; edit_record does so before calling it.
std::string pair_part(const std::string& head, const pair_list& pairs) {
  std::vector<std::string> entries;
  for (const pair_entry& p : pairs)
    entries.push_back(tuple_text({static_cast<long>(p.first), static_cast<long>(p.second)}));
  return entries_part(head, entries);
}

void add_if(std::string& record, const std::string& part) {
  if (!part.empty()) add_part(record, part);
}

// Written from the log of the replayed edit rather than from the script, so it tells what took
// effect. `automaton` must be the edited one, since the bounds and the closing counts are read
// from it.
template <class A>
std::string edit_record(const automaton_form<A>& form, const edit_request& request,
                        const edit_log& log, const A& automaton) {
  std::string record =
      record_head(request.result.name, record_name(form, "Edit"), {request.operand.name});
  add_if(record, change_part("mark ", log.marked, log.unmarked));
  // States are recorded only as deleted, so an empty list of the same type stands in for the
  // additions.
  add_if(record, change_part("states ", decltype(log.deleted){}, log.deleted));
  add_if(record, change_part("forcible ", log.forcible_added, log.forcible_deleted));
  if constexpr (std::is_same_v<A, ads>) {
    std::vector<std::string> bounds;
    for (uint16_t label : log.bounds_changed) {
      // A label whose transitions were all deleted afterwards has no bound left.
      const time_bound* b = find_time_bound(automaton.bounds, label);
      if (b == nullptr) continue;
      // The bound's own layout, aligned as the Edit screen shows it.
      char entry[48];
      // Label 11 with bounds 0 and 5 gives "[ 11 [   0,   5]]". Even three ints of 11 characters
      // each would need only 40 bytes with the closing zero.
      std::snprintf(entry, sizeof entry, "[%3d [%4d,%4d]]", b->event, b->lower, b->upper);
      bounds.push_back(entry);
    }
    if (!bounds.empty()) add_part(record, entries_part("changed time bounds ", bounds));
  }
  // Added and deleted transitions share one part, told apart by their signs, so it is written when
  // either list has entries.
  if (!log.trans_added.empty() || !log.trans_deleted.empty()) {
    std::vector<std::string> entries;
    add_triples(entries, '+', log.trans_added);
    add_triples(entries, '-', log.trans_deleted);
    add_part(record, entries_part("trans ", entries));
  }
  if constexpr (std::is_same_v<A, tds>) {
    if (!log.outputs.empty()) add_part(record, pair_part("voc ", log.outputs));
    if (!log.uniform.empty()) add_part(record, pair_part("unif ", log.uniform));
  }
  if (log.reach) add_part(record, "rch");
  return record_end(record) + counts_text(automaton.states);
}

// --- The run ------------------------------------------------------------------------

template <class A>
void run_edit(const automaton_form<A>& form, const edit_request& request) {
  // Starts from the operand file, not from the dialog's copy, which is gone by now. The script
  // alone carries the edit over.
  A automaton;
  if (!read_operand(request.operand, form, automaton)) return;
  // Tested again because this is a new reading of the file, made without relying on what the
  // dialog found.
  if (automaton.initial == -1) {
    refuse_control_data_operand();
    return;
  }
  edit_log log;
  apply_edit_script(automaton, request.script, log);
  // A failed write ends the run before the record is made, so no edit is recorded without its
  // file.
  if (!write_result(request.result, automaton, 0)) return;
  const std::string record = edit_record(form, request, log, automaton);
  const bool logged = append_long_record(record, record_indent(request.result), false);
  clear_screen();
  set_cursor(1, 8);
  put_text("EDITING COMPLETE");
  new_line();
  new_line();
  show_sizes(20);
  // Reported after the screen has been cleared, or the message would be wiped. The edited file
  // stays even when its record could not be added.
  if (!logged) record_not_logged(record);
  return_prompt();
}

template <class A>
bool edit_dialog_for(const automaton_form<A>& form, edit_request& request) {
  // The form and the request are held by reference, so entries land directly in the caller's
  // request; the automaton and the log start empty.
  edit_dialog<A> dialog{form, request, {}, 0, {}};
  return dialog.run();
}

}  // namespace

void run_edit_tds(const edit_request& request) { run_edit(tds_form, request); }
void run_edit_ads(const edit_request& request) { run_edit(ads_form, request); }

// The lambda supplies the form, which leaves a dialog taking only the request, as run_procedure
// expects.
void edit_tds_procedure() {
  run_procedure<edit_request>([](edit_request& r) { return edit_dialog_for(tds_form, r); },
                              run_edit_tds);
}
void edit_ads_procedure() {
  run_procedure<edit_request>([](edit_request& r) { return edit_dialog_for(ads_form, r); },
                              run_edit_ads);
}
