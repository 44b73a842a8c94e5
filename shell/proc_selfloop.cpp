// Selfloop and Complement, each one dialog for both forms.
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

namespace {

// Answers gathered by the dialogs before processing.
struct label_request {
  event_list labels;         // to adjoin (Selfloop) or auxiliary (Complement)
  time_bound_list bounds;    // ADS: a bound for each label, as entered
  event_list new_forcible;   // the forcible ones among the labels
};

// "Same name for TDS2?": n or N asks a new name for the result; any other
// key gives the result the operand's name.
bool ask_same_name(const std::string& kind, const std::string& extension) {
  put_text("Same name for " + kind + "2?   (*y/n)   ");
  int key = read_answer_key();
  if (key == key_esc) {
    cancelled = 1;
    return false;
  }
  if (key != 'n' && key != 'N') {
    second_name = first_name;
    return true;
  }
  return ask_result(second_name, extension, "Enter new name for " + kind + "2 ...............  ");
}

// Bounds (ADS) and forcible labels for the entered labels. False after Esc.
bool ask_bounds_and_forcible(bool timed, label_request& request) {
  if (timed) {
    time_bound_entry(request.labels, request.bounds);
    if (cancelled) return false;
  }
  entered_labels entered;
  forcible_entry(request.labels, entered);
  if (cancelled) return false;
  for (uint16_t label : entered) insert_event(request.new_forcible, label);
  return true;
}

// An ADS whose bound for a label and the new one have no time in common
// cannot take the new one: the run ends without a file or a record.
bool bounds_merged(ads& automaton, const time_bound_list& added) {
  if (const time_bound* bad = conflicting_bound(automaton.bounds, added)) {
    const time_bound* old = find_time_bound(automaton.bounds, bad->event);
    char line[160];
    std::snprintf(line, sizeof line,
                  "Event %d: time bounds [%d,%d] of %s and [%d,%d] have no time in common !",
                  bad->event, old->lower, old->upper, first_name.name.c_str(), bad->lower,
                  bad->upper);
    processing_refusal({line, "Nothing written. Aborted !"});
    return false;
  }
  merge_time_bounds(automaton.bounds, added);
  return true;
}

void add_forcible(tds& automaton, const label_request& request) {
  event_union(automaton.forcible, request.new_forcible);
}
void add_forcible(ads& automaton, const label_request& request) {
  set_forcible_flags(automaton.bounds, request.new_forcible, 1);
}

std::string bounds_text(const time_bound_list& bounds) {
  std::string text = ",[new time bounds ";
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    char bound[48];
    std::snprintf(bound, sizeof bound, "%s[%d,%d,%d]", i ? "," : "", bounds[i].event,
                  bounds[i].lower, bounds[i].upper);
    text += bound;
  }
  return text + "]";
}

std::string forcible_text(const event_list& forcible) {
  if (forcible.empty()) return "";
  return ",[new forcible " + label_list_text(forcible) + "]";
}

// "R = Name(A," : the record text up to the operation's own part.
std::string record_head(const std::string& operation) {
  const std::string text = record_text(second_name, operation, {&first_name});
  return text.substr(0, text.size() - 1) + ",";
}

// --- Selfloop -----------------------------------------------------------------

bool ask_selfloop_labels(bool timed, event_list& labels) {
  const std::string prompt =
      timed ? "Enter list of events to be adjoined.  Terminate list with -1."
            : "Enter list of events to be adjoined (0=tick).  Terminate list with -1.";
  put_text(prompt);
  new_line();
  list_fields fields = first_field(create_list_layout);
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
void selfloop_dialog(const automaton_form<A>& form) {
  const std::string kind = form.kind;
  constexpr bool timed = std::is_same_v<A, ads>;
  title_screen("SELFLOOP", "TDS2 = SELFLOOP (TDS1, EVENT_LIST)");
  label_request request;
  if (!ask_operand(first_name, form, "Enter name of " + kind + "1 to be augmented ....  ") ||
      !ask_same_name(kind, form.extension) || !ask_selfloop_labels(timed, request.labels) ||
      !ask_bounds_and_forcible(timed, request))
    return;
  start_processing();
  A automaton;
  if (!load_operand(first_name, form, automaton)) return;
  if constexpr (std::is_same_v<A, ads>) {
    if (!automaton.states.empty() && !bounds_merged(automaton, request.bounds)) return;
    selfloop_events(automaton.states, request.labels);
    if (!automaton.states.empty()) add_forcible(automaton, request);
  } else {
    add_forcible(automaton, request);
    selfloop_events(automaton.states, request.labels);
  }
  if (!write_processed(second_name, automaton)) return;
  std::string text = record_head(record_name(form, "Selfloop")) + "[" +
                     label_list_text(request.labels) + "]";
  if (!request.bounds.empty()) text += bounds_text(request.bounds);
  text += forcible_text(request.new_forcible) + ")" + counts_text(automaton.states);
  if (timed) {
    // The ADS form returns to the menu straight after its record.
    take_end_time();
    if (!mem_error && !cancelled) append_long_record(text, record_indent(second_name));
  } else {
    finish_record(text, record_indent(second_name), true);
  }
}

// --- Complement ---------------------------------------------------------------

bool ask_auxiliary_labels(const std::string& kind, bool timed, event_list& labels) {
  put_text("Compute complement using event labels of " + kind + "1 only? (*y/n)  ");
  int key = read_answer_key();
  if (key == key_esc) {
    cancelled = 1;
    return false;
  }
  if (key != 'n' && key != 'N') return true;
  put_lines({"Enter auxiliary LIST of event labels not in " + kind + "1;", "type -1 to quit:"});
  list_fields fields = first_field(create_list_layout);
  return enter_labels(
      labels, fields,
      [&] {
        title_screen("COMPLEMENT", kind + "2 = COMPLEMENT (" + kind + "1, LIST)");
        put_lines({"Continue to enter auxilary LIST", "of event labels not in " + kind + "1;"});
      },
      !timed);
}

template <class A>
void complement_dialog(const automaton_form<A>& form) {
  const std::string kind = form.kind;
  constexpr bool timed = std::is_same_v<A, ads>;
  title_screen("COMPLEMENT", kind + "2 = COMPLEMENT (" + kind + "1, LIST)");
  label_request request;
  if (!ask_operand(first_name, form, "Enter name of " + kind + "1 ....  ") ||
      !ask_result(second_name, form, "Enter name of " + kind + "2 ....  ") ||
      !ask_auxiliary_labels(kind, timed, request.labels) ||
      !ask_bounds_and_forcible(timed, request))
    return;
  start_processing();
  A automaton;
  if (!load_operand(first_name, form, automaton)) return;
  std::string text = record_head(record_name(form, "Complement"));
  if constexpr (std::is_same_v<A, ads>) {
    if (!bounds_merged(automaton, request.bounds)) return;
    add_forcible(automaton, request);
    complement_des(automaton.states, request.labels);
    reach_ads(automaton.states, automaton.bounds);
    if (!request.labels.empty())
      text += "[" + label_list_text(request.labels) + "]" + bounds_text(request.bounds);
  } else {
    add_forcible(automaton, request);
    complement_des(automaton.states, request.labels);
    reach_tds(automaton.states, automaton.forcible);
    text += "[" + label_list_text(request.labels) + "]";
  }
  if (!write_processed(second_name, automaton)) return;
  text += forcible_text(request.new_forcible) + ")" + counts_text(automaton.states);
  finish_record(text, record_indent(second_name), true);
}

}  // namespace

void selfloop_tds_procedure() { run_procedure([] { selfloop_dialog(tds_form); }); }
void selfloop_ads_procedure() { run_procedure([] { selfloop_dialog(ads_form); }); }
void complement_tds_procedure() { run_procedure([] { complement_dialog(tds_form); }); }
void complement_ads_procedure() { run_procedure([] { complement_dialog(ads_form); }); }
