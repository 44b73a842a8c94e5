// Export (GA, GB, GC, GD): a transition graph written for an outside graph
// viewer. Every format goes to a ".DAV" file; nothing is recorded, and the
// menu the procedure returns to names the file written or why it was not.
#include "output/export.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"
#include "shell/requests.h"
#include "store/atomic_file.h"

namespace {

// Asks for an automaton and a text file name, then writes the automaton's states in the chosen
// format. Each menu procedure fixes a form and a format and passes them through export_procedure,
// whose dialog fills an export_request; the run function then reads the operand afresh and writes
// from that request alone. Control data is turned away twice, by the kind of file in the dialog
// and by its content in the run.
template <class A>
bool export_dialog(const automaton_form<A>& form, export_format format, export_request& request) {
  const std::string kind = form.kind;
  request.format = format;
  title_screen("EXPORT", "EXPORT(" + kind + ")");
  if (!ask_operand(request.operand, form, "Enter name of " + kind + " ...  ")) return false;
  if (file_kind_of(request.operand) == file_kind::control_data) {
    refuse_file_kind({"This is a DAT file."});
    return false;
  }
  new_line();
  return ask_result(request.result, ".DAV", "ASCII text file name ... ");
}

// The default branch writes the plain daVinci format, so a format added to the enum lands there
// until it gets a case. A false result makes the whole write count as failed.
bool write_export(std::FILE* file, export_format format, const state_array& states) {
  switch (format) {
    case export_format::davinci_labelled: return export_davinci_labelled(file, states);
    case export_format::gml: return export_gml(file, states);
    case export_format::node_edge_list: return export_node_edge_list(file, states);
    default: return export_davinci(file, states);
  }
}

template <class A>
void run_export(const automaton_form<A>& form, const export_request& request) {
  A automaton;
  if (!read_operand(request.operand, form, automaton)) return;
  // An initial state of -1 marks control data whatever the file is called, and such data has no
  // graph to draw.
  if (automaton.initial == -1) {
    refuse_file_kind({"This is a DAT file."});
    return;
  }
  // The procedure ends at once: the menu drawn next says what was written.
  const std::string file = file_name_of(request.result);
  if (!write_file_atomically(request.result.path, [&](std::FILE* file) {
        return write_export(file, request.format, automaton.states);
      })) {
    // The run is marked cancelled as well as noted, so the failure shows in its state and not just
    // in the menu text.
    current_run().cancelled = 1;
    note_for_menu(not_written_text(file));
    return;
  }
  note_for_menu(file + " written.");
}

// The run must be the one for the same form, since the two are passed separately and nothing
// compares them.
template <class A>
void export_procedure(const automaton_form<A>& form, export_format format,
                      void (*run)(const export_request&)) {
  run_procedure<export_request>(
      [&](export_request& r) { return export_dialog(form, format, r); }, run);
}

}  // namespace

void run_export_tds(const export_request& request) { run_export(tds_form, request); }
void run_export_ads(const export_request& request) { run_export(ads_form, request); }

void export_davinci_tds_procedure() {
  export_procedure(tds_form, export_format::davinci, run_export_tds);
}
void export_davinci_labelled_tds_procedure() {
  export_procedure(tds_form, export_format::davinci_labelled, run_export_tds);
}
void export_gml_procedure() { export_procedure(tds_form, export_format::gml, run_export_tds); }
void export_node_edge_list_procedure() {
  export_procedure(tds_form, export_format::node_edge_list, run_export_tds);
}
void export_davinci_ads_procedure() {
  export_procedure(ads_form, export_format::davinci, run_export_ads);
}
void export_davinci_labelled_ads_procedure() {
  export_procedure(ads_form, export_format::davinci_labelled, run_export_ads);
}
