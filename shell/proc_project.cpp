// Project: the natural projection of a TDS, given the labels to erase (NULL)
// or the labels to retain (IMAGE).
#include <string>

#include "hier/project.h"
#include "ops/products.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// NULL (the default) or IMAGE; false after Esc.
bool ask_null_mode(bool& image) {
  put_lines({"Enter either", "  NULL (list of event labels erased by projection)", "or",
             "  IMAGE (event labels retained)"});
  put_text("NULL ? (*y/n)  ");
  int key = read_answer_key();
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  // Only n or N picks IMAGE; Enter, y and the other keys apart from Esc keep the default NULL.
  image = key == 'n' || key == 'N';
  return true;
}

bool ask_label_list(bool image, event_list& labels) {
  const std::vector<std::string> prompt = {
      image ? "Enter list of event labels to be retained (Tick = 0);"
            : "Enter list of event labels to be nulled by projection (Tick = 0);",
      "terminate list with -1."};
  put_lines(prompt);
  list_fields fields = first_field(create_list_layout);
  // The lambda puts the instructions back on a cleared screen, so they stay in view when a long
  // list starts a new one.
  return enter_labels(labels, fields, [&] {
    clear_screen();
    put_lines(prompt);
  });
}

bool project_dialog(project_request& request) {
  title_screen("PROJECT", "TDS2 = PROJECT (TDS1, NULL [or IMAGE])");
  // The chain stops at the first question that gives false, so a cancelled dialog asks nothing
  // more. The mode comes before the list because it words the list's prompt.
  return ask_operand(request.operand, tds_form, "Enter name of TDS1 to project .........  ") &&
         ask_result(request.result, tds_form, "Enter name of TDS2 to project onto ....  ") &&
         ask_null_mode(request.image) && ask_label_list(request.image, request.labels);
}

}  // namespace

void run_project(const project_request& request) {
  start_processing();
  tds automaton;
  if (!load_operand(request.operand, tds_form, automaton)) return;
  // The projection takes labels to erase, so a retained list is first turned into its null list,
  // from the states as loaded. With events 1, 2 and 3 and image {1, 3}, label 2 is erased.
  const event_list null_labels =
      request.image ? null_list_of_image(automaton.states, request.labels) : request.labels;
  // An erased label cannot stay forcible, so the list is cut before project_events receives it.
  event_remove(automaton.forcible, null_labels);
  project_events(null_labels, automaton.states, automaton.forcible);
  if (!write_processed(request.result, automaton)) return;
  // The record names the list the user gave, not the null list an image
  // stands for.
  std::string record = record_head(request.result.name, "Project", {request.operand.name});
  add_part(record, list_part(request.image ? "Image" : "Null", request.labels));
  finish_record(record_end(record) + counts_text(automaton.states),
                record_indent(request.result), true);
}

void project_procedure() { run_procedure<project_request>(project_dialog, run_project); }
