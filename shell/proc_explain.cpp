// Explanations on the closing screens, Supcon's --explain and the verify
// command, from the searches of ops/explain.h and ops/verify.h.
#include "shell/proc_explain.h"

#include <cstdio>
#include <new>
#include <string>

#include "ops/verify.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"

namespace {

// Puts the results of the searches into words. The show functions write on the screen of a
// procedure that has already run, with the event string last. print_supcon_explanation instead
// reads the operands again, repeats the search on them and leaves its lines as command notes. For
// verify, the command fills a request and run_request hands it to run_verify, which loads and
// checks the operands, gets one report and prints a line per property. The report's kind and event
// fields choose the wording, so the texts here must keep step with the values the searches set.
void put_lines(std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    put_text(line);
    new_line();
  }
}

// An empty string is a real answer, meaning the initial state itself, so it gets words instead of
// leaving a gap after the colon.
std::string whole_string(const event_string& events) {
  return events.empty() ? "(the empty string)" : string_text(events);
}

}  // namespace

void show_supcon_reason(const supcon_explanation& why) {
  message_line();
  char line[96];
  switch (why.first_rule) {
    case removal_rule::uncontrollable:
      std::snprintf(line, sizeof line,
                    "No supervisor: the initial state falls first by uncontrollable event %d,", why.first_event);
      put_text(line);
      new_line();
      put_lines({"which the plant allows and the specification refuses after this string:"});
      break;
    case removal_rule::tick:
      put_lines({"No supervisor: the initial state falls first by tick, which the plant allows,",
                 "the specification refuses and no forcible event preempts after this string:"});
      break;
    case removal_rule::blocking:
      put_lines({"No supervisor: the initial state falls first as no marked state can be",
                 "reached any more after this string:"});
      break;
    // A reason other than the three above prints no text and no string; only message_line has run
    // by then.
    default:
      return;
  }
  put_string_line("  ", why.first_string);
}

void show_condat_culprit(const condat_culprit& culprit) {
  new_line();
  char line[96];
  if (culprit.event == tick_event) {
    std::snprintf(line, sizeof line, "Supervisor state %ld disables tick, which the plant allows there, and",
                  static_cast<long>(culprit.state));
    put_text(line);
    new_line();
    put_lines({"forces no event to preempt it, after this string:"});
  } else {
    std::snprintf(line, sizeof line, "Supervisor state %ld disables uncontrollable event %d, which the plant",
                  static_cast<long>(culprit.state), culprit.event);
    put_text(line);
    new_line();
    put_lines({"allows there, after this string:"});
  }
  put_string_line("  ", culprit.events);
}

void show_conflict_string(const event_string& events) {
  new_line();
  put_lines({"After this string no state marked in both can be reached:"});
  put_string_line("  ", events);
}

void print_supcon_explanation(const binary_request& request) {
  // A run that did not finish has no result to explain, so nothing is noted.
  if (last_outcome() != run_outcome::done) return;
  tds plant, spec;
  int32_t code = 0;
  if (!tds_form.read(plant, code, slot_base(request.first)) || !tds_form.read(spec, code, slot_base(request.second)))
    return;
  supcon_explanation why;
  // The run itself is over by now, so failing here costs only the explanation: one note is left
  // and the outcome stays as it was.
  if (!optional_step([&] { why = explain_supcon(plant, spec); })) {
    add_command_note("The explanation needs more memory than there is.");
    return;
  }
  add_command_note("Product of " + request.first.name + " and " + request.second.name + ": " +
                   std::to_string(why.product_states) + " states, " + std::to_string(why.kept) + " kept.");
  // Indexed by the value of removal_rule, so the order must match the enum. Slot 0 is null and may
  // not reach std::string, which is why the loop starts at 1; a new rule needs its name here for
  // the same reason.
  const char* const rule_names[removal_rule_count] = {nullptr, "Removed by an uncontrollable event",
                                                      "Removed by tick not preempted", "Removed as blocking",
                                                      "Cut off from the initial state"};
  for (int r = 1; r < removal_rule_count; ++r) {
    const rule_witness& w = why.rules[r];
    std::string line = std::string(rule_names[r]) + ": " + std::to_string(w.removed);
    if (w.found) {
      line += "; shortest string to one: " + whole_string(w.events);
      // The string stops before the event that removes the state, so the event is added for this
      // rule: with 3 states removed, an empty string and event 2 the note reads "Removed by an
      // uncontrollable event: 3; shortest string to one: (the empty string) (event 2)."
      if (r == static_cast<int>(removal_rule::uncontrollable)) line += " (event " + std::to_string(w.event) + ")";
    }
    add_command_note(line + ".");
  }
}

namespace {

struct verify_request {
  name_slot plant, supervisor, spec;
  // While this is false, spec holds no operand and must not be loaded.
  bool with_spec = false;
};

// The string and the reason are used only when the property fails, so callers may pass a reason
// built for a property that holds.
void put_verdict(const char* property, const property_verdict& v, const char* because) {
  if (v.holds) {
    put_format("%s: true", property);
  } else {
    put_string_line(std::string(property) + ": false, " + because + ": ", v.events);
  }
  new_line();
}

void run_verify(const verify_request& request) {
  start_processing();
  tds plant, supervisor, spec;
  if (!load_operand(request.plant, tds_form, plant) || !load_operand(request.supervisor, tds_form, supervisor) ||
      (request.with_spec && !load_operand(request.spec, tds_form, spec)))
    return;
  if (refuse_nondeterministic({{&request.plant, &plant.states}, {&request.supervisor, &supervisor.states}}) ||
      (request.with_spec && refuse_nondeterministic({{&request.spec, &spec.states}})))
    return;
  verify_report report;
  // A null specification leaves two properties to report; within and supremal are read further
  // down only when one was given.
  if (verify_supervisor(plant, supervisor, request.with_spec ? &spec : nullptr, report) ==
      core_status::inconsistent_forcible) {
    forcible_refusal("TDS", request.plant, plant, request.spec, spec);
    return;
  }
  end_of_processing();
  message_line();
  char because[64];
  // Kind 2 is the refusal of tick, which has no event number worth showing; any other kind names
  // the event.
  if (report.controllable.kind == 2)
    std::snprintf(because, sizeof because, "tick refused and nothing forced after");
  else
    std::snprintf(because, sizeof because, "uncontrollable event %d refused after", report.controllable.event);
  put_verdict("controllable", report.controllable, because);
  put_verdict("nonblocking", report.nonblocking, "no marked state reachable after");
  if (request.with_spec) {
    put_verdict("within spec", report.within,
                report.within.kind == 2 ? "the spec does not mark" : "the spec refuses");
    // Indexed by kind, which must stay within 0 to 4. Kind 3, for example, prints "supremal:
    // false, only Supcon's result marks: " and then the string.
    const char* const supremal_because[5] = {"", "only Supcon's result has", "only the supervisor has",
                                             "only Supcon's result marks", "only the supervisor marks"};
    put_verdict("supremal", report.supremal, supremal_because[report.supremal.kind]);
  }
  note_verdict(report.all_hold());
  return_prompt();
}

}  // namespace

void verify_command(const command_args& args) {
  verify_request request;
  request.plant = args.operand(0, ".TDS");
  request.supervisor = args.operand(1, ".TDS");
  if (args.names.size() > 2) {
    request.spec = args.operand(2, ".TDS");
    request.with_spec = true;
  }
  run_request<verify_request>(run_verify, request);
}
