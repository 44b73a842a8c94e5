// Project: the natural projection of a TDS, given the labels to erase (NULL)
// or the labels to retain (IMAGE).
#include <string>

#include "hier/project.h"
#include "ops/products.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/makeit.h"
#include "shell/names.h"
#include "shell/procedures.h"

namespace {

// NULL (the default) or IMAGE; false after Esc.
bool ask_null_mode(bool& image) {
  put_lines({"Enter either", "  NULL (list of event labels erased by projection)", "or",
             "  IMAGE (event labels retained)"});
  put_text("NULL ? (*y/n)  ");
  int key = read_answer_key();
  if (key == key_esc) {
    cancelled = 1;
    return false;
  }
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
  return enter_labels(labels, fields, [&] {
    clear_screen();
    put_lines(prompt);
  });
}

void project_dialog() {
  title_screen("PROJECT", "TDS2 = PROJECT (TDS1, NULL [or IMAGE])");
  if (!ask_operand(first_name, tds_form, "Enter name of TDS1 to project .........  ") ||
      !ask_result(second_name, tds_form, "Enter name of TDS2 to project onto ....  "))
    return;
  bool image = false;
  event_list labels;
  if (!ask_null_mode(image) || !ask_label_list(image, labels)) return;
  start_processing();
  tds automaton;
  if (!load_operand(first_name, tds_form, automaton)) return;
  const event_list null_labels = image ? null_list_of_image(automaton.states, labels) : labels;
  event_remove(automaton.forcible, null_labels);
  project_events(null_labels, automaton.states, automaton.forcible);
  if (!write_processed(second_name, automaton)) return;
  const std::string record = record_text(second_name, "Project", {&first_name});
  // "R = Project(A," and the list as entered, sorted: the record names the
  // list the user gave, not the null list an image stands for.
  finish_record(record.substr(0, record.size() - 1) + "," + (image ? "Image[" : "Null[") +
                    label_list_text(labels) + "])" + counts_text(automaton.states),
                record_indent(second_name), true);
}

}  // namespace

void project_procedure() { run_procedure(project_dialog); }
