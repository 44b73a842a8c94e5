// Selfloop and Complement, each one dialog and one run for both forms.
//
// Both take a list of labels at the keyboard, bounds for them in the ADS
// form and the forcible ones among them, and quote all three in the record.
#include <cstdio>
#include <string>
#include <type_traits>

#include "ops/products.h"
#include "ops/reach.h"
#include "ops/selfloop.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// "Same name for TDS2?": n or N asks a new name for the result; any other
// key gives the result the operand's name.
bool ask_same_name(const std::string& kind, const std::string& extension,
                   label_request& request) {
  put_text("Same name for " + kind + "2?   (*y/n)   ");
  int key = read_answer_key();
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  if (key != 'n' && key != 'N') {
    // The whole slot is copied, so the result takes the operand's place and ask_result is not
    // called on this path.
    request.result = request.operand;
    return true;
  }
  return ask_result(request.result, extension, "Enter new name for " + kind + "2 ...............  ");
}

// Bounds (ADS) and forcible labels for the entered labels. False after Esc.
bool ask_bounds_and_forcible(bool timed, label_request& request) {
  if (timed) {
    // The entry routines give no result to test here: Esc shows in the run's cancelled flag, which
    // is read after each of them. Both work on request.labels, so the label list must be complete
    // by now.
    time_bound_entry(request.labels, request.bounds);
    if (current_run().cancelled) return false;
  }
  forcible_entry(request.operand.name, request.labels, request.new_forcible);
  return !current_run().cancelled;
}

// An ADS whose bound for a label and the new one have no time in common
// cannot take the new one: the run ends without a file or a record.
bool bounds_merged(ads& automaton, const label_request& request) {
  // A null pointer means no conflict. An old bound [2,5] and a new [7,9] share no time and end the
  // run; [2,5] and [4,9] share 4 and 5 and go on to the merge.
  if (const time_bound* bad = conflicting_bound(automaton.bounds, request.bounds)) {
    // A conflict implies that the automaton already bounds this event, so the lookup finds an
    // entry and `old` can be read.
    const time_bound* old = find_time_bound(automaton.bounds, bad->event);
    char line[160];
    std::snprintf(line, sizeof line,
                  "Event %d: time bounds [%d,%d] of %s and [%d,%d] have no time in common !",
                  bad->event, old->lower, old->upper, request.operand.name.c_str(), bad->lower,
                  bad->upper);
    processing_refusal({line, "Nothing written. Aborted !"});
    return false;
  }
  // Merging comes after the check of the whole list, so a refused run has changed no bound.
  merge_time_bounds(automaton.bounds, request.bounds);
  return true;
}

// A TDS keeps its forcible events as a list of labels beside the states, so the new ones are
// joined to it.
void add_forcible(tds& automaton, const label_request& request) {
  event_union(automaton.forcible, request.new_forcible);
}
// An ADS has no such list: the flag sits in the event's time bound. The new bounds must therefore
// be merged before this call, or a new label would have no entry to carry its flag.
void add_forcible(ads& automaton, const label_request& request) {
  set_forcible_flags(automaton.bounds, request.new_forcible, 1);
}

// Each bound becomes one tuple of event, lower and upper bound, so event 5 with bounds 2 and 8
// gives the numbers 5, 2, 8 in that order.
std::string bounds_part(const time_bound_list& bounds) {
  std::vector<std::string> entries;
  entries.reserve(bounds.size());
  for (const time_bound& b : bounds) entries.push_back(tuple_text({b.event, b.lower, b.upper}));
  return entries_part("new time bounds ", entries);
}

// An empty list adds nothing, so the record mentions forcible events only when some were entered.
void add_forcible_part(std::string& record, const std::vector<uint16_t>& forcible) {
  if (!forcible.empty()) add_part(record, list_part("new forcible ", forcible));
}

// --- Selfloop -----------------------------------------------------------------

bool ask_selfloop_labels(bool timed, event_list& labels) {
  put_text(timed ? "Enter list of events to be adjoined.  Terminate list with -1."
                 : "Enter list of events to be adjoined (0=tick).  Terminate list with -1.");
  new_line();
  list_fields fields = first_field(create_list_layout);
  // The last argument is true for a TDS only, the form whose prompt offers 0 as tick. The lambda
  // words the prompt as a continuation, since it is drawn on a cleared screen in the middle of the
  // list.
  return enter_labels(
      labels, fields,
      [] {
        clear_screen();
        put_text("Continue to enter list of events to be adjoined.  ");
        put_text("Terminate list with -1.");
        new_line();
      },
      !timed);
}

template <class A>
bool selfloop_dialog(const automaton_form<A>& form, label_request& request) {
  const std::string kind = form.kind;
  constexpr bool timed = std::is_same_v<A, ads>;
  title_screen("SELFLOOP", "TDS2 = SELFLOOP (TDS1, EVENT_LIST)");
  // The order matters: ask_same_name may copy the operand slot, and the bounds and forcible
  // questions go through the labels entered just before them.
  return ask_operand(request.operand, form, "Enter name of " + kind + "1 to be augmented ....  ") &&
         ask_same_name(kind, form.extension, request) &&
         ask_selfloop_labels(timed, request.labels) && ask_bounds_and_forcible(timed, request);
}

template <class A>
void run_selfloop(const automaton_form<A>& form, const label_request& request) {
  constexpr bool timed = std::is_same_v<A, ads>;
  start_processing();
  A automaton;
  if (!load_operand(request.operand, form, automaton)) return;
  // An ADS without states skips the bound check, the merge and the forcible flags. Otherwise the
  // bounds come first, since they can refuse the run and the flags are stored in them.
  if constexpr (timed) {
    const bool has_states = !automaton.states.empty();
    if (has_states && !bounds_merged(automaton, request)) return;
    selfloop_events(automaton.states, request.labels);
    if (has_states) add_forcible(automaton, request);
  } else {
    // The TDS form has no bounds to check, and its forcible list grows whether or not there are
    // states.
    add_forcible(automaton, request);
    selfloop_events(automaton.states, request.labels);
  }
  if (!write_processed(request.result, automaton)) return;
  // The record is built after the file is written, so a failed write leaves no entry. Its parts
  // keep a fixed order: labels, bounds, forcible labels.
  std::string record =
      record_head(request.result.name, record_name(form, "Selfloop"), {request.operand.name});
  add_part(record, list_part("", request.labels));
  if (!request.bounds.empty()) add_part(record, bounds_part(request.bounds));
  add_forcible_part(record, request.new_forcible);
  const std::string text = record_end(record) + counts_text(automaton.states);
  if constexpr (timed) {
    // The ADS form returns to the menu straight after its record.
    take_end_time();
    if (!current_run().cancelled) append_long_record(text, record_indent(request.result));
  } else {
    finish_record(text, record_indent(request.result), true);
  }
}

// --- Complement ---------------------------------------------------------------

bool ask_auxiliary_labels(const std::string& kind, bool timed, event_list& labels) {
  put_text("Compute complement using event labels of " + kind + "1 only? (*y/n)  ");
  int key = read_answer_key();
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  // Any key but n, N or Esc leaves the label list empty, and the complement then uses the
  // automaton's own labels.
  if (key != 'n' && key != 'N') return true;
  put_lines({"Enter auxiliary LIST of event labels not in " + kind + "1;", "type -1 to quit:"});
  list_fields fields = first_field(create_list_layout);
  // The redraw shows the title again along with the prompt, unlike Selfloop's, which repeats its
  // prompt alone.
  return enter_labels(
      labels, fields,
      [&] {
        title_screen("COMPLEMENT", kind + "2 = COMPLEMENT (" + kind + "1, LIST)");
        put_lines({"Continue to enter auxilary LIST", "of event labels not in " + kind + "1;"});
      },
      !timed);
}

template <class A>
bool complement_dialog(const automaton_form<A>& form, label_request& request) {
  const std::string kind = form.kind;
  constexpr bool timed = std::is_same_v<A, ads>;
  title_screen("COMPLEMENT", kind + "2 = COMPLEMENT (" + kind + "1, LIST)");
  return ask_operand(request.operand, form, "Enter name of " + kind + "1 ....  ") &&
         ask_result(request.result, form, "Enter name of " + kind + "2 ....  ") &&
         ask_auxiliary_labels(kind, timed, request.labels) &&
         ask_bounds_and_forcible(timed, request);
}

template <class A>
void run_complement(const automaton_form<A>& form, const label_request& request) {
  // The steps are load, join the new bounds and forcible labels, complement, then the reach step,
  // which is handed the bounds or forcible list with the new entries already in it. The record's
  // head is made early, but nothing is logged unless the write succeeds.
  start_processing();
  A automaton;
  if (!load_operand(request.operand, form, automaton)) return;
  std::string record =
      record_head(request.result.name, record_name(form, "Complement"), {request.operand.name});
  if constexpr (std::is_same_v<A, ads>) {
    // Unlike Selfloop, this check runs for an ADS without states too.
    if (!bounds_merged(automaton, request)) return;
    add_forcible(automaton, request);
    complement_des(automaton.states, request.labels);
    reach_ads(automaton.states, automaton.bounds);
    // "R = AComplement(G," stands even without auxiliary labels.
    if (request.labels.empty()) {
      add_part(record, "");
    } else {
      add_part(record, list_part("", request.labels));
      add_part(record, bounds_part(request.bounds));
    }
  } else {
    add_forcible(automaton, request);
    complement_des(automaton.states, request.labels);
    reach_tds(automaton.states, automaton.forcible);
    // The TDS record takes the list part even when the list is empty; the ADS branch uses an empty
    // part instead.
    add_part(record, list_part("", request.labels));
  }
  if (!write_processed(request.result, automaton)) return;
  add_forcible_part(record, request.new_forcible);
  finish_record(record_end(record) + counts_text(automaton.states), record_indent(request.result),
                true);
}

}  // namespace

// These four fix the form, so each run takes a request alone and can be passed to run_procedure or
// called with a request filled in elsewhere.
void run_selfloop_tds(const label_request& request) { run_selfloop(tds_form, request); }
void run_selfloop_ads(const label_request& request) { run_selfloop(ads_form, request); }
void run_complement_tds(const label_request& request) { run_complement(tds_form, request); }
void run_complement_ads(const label_request& request) { run_complement(ads_form, request); }

// The dialog is a template that also needs the form, so a lambda binds it and leaves the
// one-argument function run_procedure expects.
void selfloop_tds_procedure() {
  run_procedure<label_request>([](label_request& r) { return selfloop_dialog(tds_form, r); },
                               run_selfloop_tds);
}
void selfloop_ads_procedure() {
  run_procedure<label_request>([](label_request& r) { return selfloop_dialog(ads_form, r); },
                               run_selfloop_ads);
}
void complement_tds_procedure() {
  run_procedure<label_request>([](label_request& r) { return complement_dialog(tds_form, r); },
                               run_complement_tds);
}
void complement_ads_procedure() {
  run_procedure<label_request>([](label_request& r) { return complement_dialog(ads_form, r); },
                               run_complement_ads);
}
