// Supreduce and Localize: a supervisor reduced over its plant, or split into
// an event controller and a tick controller.
#include <string>

#include "ops/products.h"
#include "reduce/localize.h"
#include "reduce/reduce_failure.h"
#include "reduce/supreduce.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/makeit.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// The outcome of Localize (the generated names, the sizes of both
// controllers and the tick control data) takes nine rows above row 21.
constexpr int last_outcome_row = 12;
constexpr const char* localize_usage = "(DES3, DES4) = LOCALIZE(DES1,DES2,EVENT_LIST)";

// What is wrong with the data, where the reduction's code tells it.
void show_failure(const reduce_failure& failure) {
  for (std::size_t k = 0; k < failure.lines.size(); ++k) {
    if (k > 0) new_line();
    put_text(failure.lines[k]);
  }
  if (!failure.has_string) return;
  new_line();
  put_string_line("  ", failure.events);
}

// The reduction consumed its operands, so they are read again: a failure
// is rare and the files are as they were.
reduce_failure failure_of(const name_slot& plant_name, const name_slot& supervisor_name, int code) {
  tds plant, supervisor;
  int32_t initial = 0;
  if (!tds_form.read(plant, initial, slot_base(plant_name)) ||
      !tds_form.read(supervisor, initial, slot_base(supervisor_name)))
    return explain_reduce_failure({}, {}, code);
  return explain_reduce_failure(plant.states, supervisor.states, code);
}

void reduction_failed(const name_slot& plant_name, const name_slot& supervisor_name, int code) {
  message_line();
  show_failure(failure_of(plant_name, supervisor_name, code));
  return_prompt();
  current_run().cancelled = 1;
}

// Both reductions start alike: processing shown, the plant and its
// supervisor loaded, each deterministic, with the same forcible events.
// False when one was refused (the refusal has been shown).
bool load_reduction_operands(const name_slot& plant_name, const name_slot& supervisor_name, tds& plant,
                             tds& supervisor) {
  start_processing();
  if (!load_operand(plant_name, tds_form, plant) || !load_operand(supervisor_name, tds_form, supervisor) ||
      refuse_nondeterministic({{&plant_name, &plant.states}, {&supervisor_name, &supervisor.states}}))
    return false;
  if (forcible_consistent(plant, supervisor)) return true;
  forcible_refusal("TDS", plant_name, plant, supervisor_name, supervisor);
  return false;
}

// --- Supreduce ----------------------------------------------------------------

bool supreduce_dialog(binary_request& request) {
  title_screen("SUPREDUCE", "TDS3 = SUPREDUCE(TDS1,TDS2)");
  return ask_operand(request.first, tds_form,
                     "Enter name of plant generator TDS1 ..........  ") &&
         ask_operand(request.second, tds_form,
                     "Enter name of TDS2 [= Supcon(TDS1,TDS?)] ....  ") &&
         ask_result(request.result, tds_form,
                    "Enter name of TDS3 ..........................  ");
}

void supreduce_run(const binary_request& request) {
  const name_slot& first_name = request.first;
  const name_slot& second_name = request.second;
  const name_slot& third_name = request.result;
  tds plant, supervisor;
  if (!load_reduction_operands(first_name, second_name, plant, supervisor)) return;
  reduction out;
  const core_status status = supreduce(plant.states, supervisor.states, out);
  end_of_processing();
  if (reduce_refused(status)) {
    reduction_failed(first_name, second_name, out.failure_code);
    return;
  }
  // The reduced supervisor carries the plant's forcible list; a supervisor
  // that is its own reduction keeps its own list and initial word.
  tds result;
  int32_t initial = 0;
  if (status == core_status::own_result) {
    result.states = std::move(out.result);
    result.forcible = std::move(supervisor.forcible);
    initial = supervisor.initial;
  } else if (status == core_status::done) {
    result.states = result_automaton(out);
    result.forcible = std::move(plant.forcible);
  }
  if (!write_result(third_name, result, initial)) return;
  finish_record(record_text(third_name, "Supreduce", {&first_name, &second_name}) +
                    counts_text(result.states, ";slb=" + std::to_string(out.slb)),
                record_indent(third_name), false, [&] {
                  message_line();
                  put_format("Simplified supervisor %s has %d states; compression ratio = %f",
                             third_name.name.c_str(), static_cast<int>(result.states.size()),
                             static_cast<double>(static_cast<float>(out.ratio)));
                  new_line();
                  put_format("Lower bound estimate of minimal state size: %ld", out.slb);
                });
}

// --- Localize -----------------------------------------------------------------

// Fields 7 columns apart from the left edge; a field past column 75 goes to
// column 5 of the next row; past row 21 the screen starts again.
constexpr list_layout localize_list_layout{7, 76, 5, 22};

void event_list_text() {
  put_text("Enter list of event labels to be checked by localize;");
  new_line();
  put_text("terminate list with -1.");
  new_line();
  new_line();
}

bool ask_event_list(event_list& events) {
  if (cursor_row() > 12) {
    title_screen("LOCALIZE", localize_usage);
    esc_hint();
  }
  event_list_text();
  list_fields fields{localize_list_layout, cursor_row(), 0};
  return enter_labels(events, fields, [] {
    clear_screen();
    event_list_text();
  });
}

// "R = Localize(DES1,DES2,part)" and the controller's counts; the event
// controller's part is its list, the tick controller's " [Tick]".
std::string localize_record(const name_slot& result, const localize_request& request, const std::string& part,
                            const tds& controller) {
  std::string record = record_head(result.name, "Localize", {request.plant.name, request.supervisor.name});
  add_part(record, part);
  return record_end(record) + counts_text(controller.states);
}

// The tick controller is filed beside the event controller, with its control
// data as DES4.DAT: its name must differ from DES3's, and a DES4.DAT already
// there is replaced only when the user says so.
bool ask_tick_controller(localize_request& request) {
  for (;;) {
    if (!ask_result(request.tick_controller, tds_form,
                    "Enter name of localized tick controller DES4 .... "))
      return false;
    if (bare_name(request.tick_controller.name) == bare_name(request.event_controller.name)) {
      put_text("DES4 must have a name other than DES3's.");
      new_line();
      continue;
    }
    const int answer = overwrite_answer(request.tick_controller.name, ".DAT");
    if (answer < 0) {
      current_run().cancelled = 1;
      return false;
    }
    if (answer > 0) return true;
  }
}

bool localize_dialog(localize_request& request) {
  title_screen("LOCALIZE", localize_usage);
  return ask_operand(request.plant, tds_form, "Enter name of plant generator DES1 ......... ") &&
         ask_operand(request.supervisor, tds_form,
                     "Enter name of legal language generator DES2 .... ") &&
         ask_result(request.event_controller, tds_form,
                    "Enter name of localized event controller DES3 .... ") &&
         ask_tick_controller(request) && ask_event_list(request.events);
}

void localize_run(const localize_request& request) {
  const name_slot& first_name = request.plant;
  const name_slot& second_name = request.supervisor;
  const name_slot& third_name = request.event_controller;
  const name_slot& fourth_name = request.tick_controller;
  const event_list& events = request.events;
  tds plant, supervisor;
  if (!load_reduction_operands(first_name, second_name, plant, supervisor)) return;
  tds event_control, tick_control;
  localize_control_data(plant, supervisor, events, event_control, tick_control);
  message_line();
  // The lines of the outcome must stay above the return prompt: under a
  // long event list they start on a fresh screen.
  if (cursor_row() > last_outcome_row) {
    title_screen("LOCALIZE", localize_usage);
    set_cursor(1, 24);
    put_text("Processing:  Please wait...");
    set_cursor(1, 5);
  }
  put_format("Generating %s%s...", third_name.name.c_str(), ".TDS");
  new_line();
  new_line();
  localize_outcome outcome;
  const bool generated = localize_controllers(plant, supervisor, event_control, tick_control, outcome);
  const int row = cursor_row(), column = cursor_column();
  end_of_processing();
  set_cursor(column + 1, row + 1);
  take_end_time();
  if (!generated) {
    // The reduction's own code, unless it only found nothing to reduce.
    const int code = outcome.failure_code;
    const reduce_failure failure = code > 0 ? failure_of(first_name, second_name, code) : reduce_failure{};
    new_line();
    // What it says stays above the return prompt, on a fresh screen if need be.
    const int rows = 1 + static_cast<int>(failure.lines.size()) + (failure.has_string ? 1 : 0);
    if (cursor_row() + rows - 1 > last_outcome_row + 4) {
      title_screen("LOCALIZE", localize_usage);
      set_cursor(1, 5);
    }
    put_format("%s%s and %s%scannot be generated: possible error in data entry.",
               third_name.name.c_str(), ".TDS", fourth_name.name.c_str(), ".TDS");
    new_line();
    if (code > 0) show_failure(failure);
    return_prompt();
    current_run().cancelled = 1;
    return;
  }
  // The tick control data stay beside the controllers, and only with them:
  // a failed run leaves the directory as it was.
  if (!write_result(third_name, outcome.event_controller, 0) ||
      !write_result(fourth_name, outcome.tick_controller, 0) ||
      !write_result(fourth_name, tick_control, -1))
    return;
  const std::string event_record =
      localize_record(third_name, request, list_part("", events), outcome.event_controller);
  const std::string tick_record = localize_record(fourth_name, request, " [Tick]", outcome.tick_controller);
  take_end_time();  // the two records tell one computing time
  const bool event_logged = append_long_record(event_record, 4);
  // The second record by the frame, which closes with the sizes of both
  // controllers and the tick control data.
  finish_record(tick_record, 4, false, [&] {
    put_format("%s%s is generated.", third_name.name.c_str(), ".TDS");
    new_line();
    new_line();
    put_format("%s%s is generated.", fourth_name.name.c_str(), ".TDS");
    new_line();
    if (!event_logged) {
      record_not_logged(event_record);
      new_line();
    }
  });
}

}  // namespace

void run_supreduce(const binary_request& request) { supreduce_run(request); }
void run_localize(const localize_request& request) { localize_run(request); }

void supreduce_procedure() { run_procedure<binary_request>(supreduce_dialog, run_supreduce); }
void localize_procedure() { run_procedure<localize_request>(localize_dialog, run_localize); }
