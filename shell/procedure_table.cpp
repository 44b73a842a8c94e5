// The procedure table: every menu code and every command, one row each.
#include "shell/procedure_table.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "cli/edit_changes.h"
#include "interchange/interchange.h"
#include "output/listing.h"
#include "platform/picture.h"
#include "shell/frame.h"
#include "shell/menus.h"
#include "shell/names.h"
#include "shell/proc_explain.h"
#include "shell/proc_interchange.h"
#include "shell/proc_symbolic.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// The request is an argument, so it is complete before run_request starts: a bad word in the
// options ends the command before the operation begins. Its parameter shares the function's name
// and hides it inside the body.
template <class Request>
void run(void (*run)(const Request&), const Request& request) {
  run_request<Request>(run, request);
}

// Supcon, then with --explain what each rule removed.
void run_supcon_command(const command_args& a, const binary_request& request) {
  // The explanation is built from the same request and comes after the run, so the operands and
  // the result named are the same for both.
  run(run_supcon, request);
  if (a.flag("explain")) print_supcon_explanation(request);
}

// The first names are operands of `extension`, the last the result.
std::vector<name_slot> operands_of(const command_args& a, const char* extension) {
  // Comparing i + 1 with the size, rather than i with size - 1, keeps an empty list from wrapping
  // around. For "sync MACH1 MACH2 PLANT" the slots are MACH1 and MACH2; PLANT is left for the
  // caller, who takes it as the result.
  std::vector<name_slot> slots;
  for (std::size_t i = 0; i + 1 < a.names.size(); ++i) slots.push_back(a.operand(i, extension));
  return slots;
}

// The indices follow the words in the row's names column: 0 is IN and 1 is OUT. Both slots get the
// same extension, so a row whose result has another one builds its request by itself.
unary_request unary(const command_args& a, const char* extension) {
  return {a.operand(0, extension), a.result(1, extension)};
}
binary_request binary(const command_args& a, const char* extension) {
  return {a.operand(0, extension), a.operand(1, extension), a.result(2, extension)};
}
verdict_request verdict(const command_args& a, const char* extension) {
  return {a.operand(0, extension), a.operand(1, extension)};
}

// Forcible labels must be among the labels adjoined, and tick never is one.
event_list forcible_among(const command_args& a, const event_list& labels) {
  // Tick is tested before membership, so it gets its own message even when --events lists 0. An
  // empty list passes, as does an absent option if labels gives an empty list for it.
  const event_list forcible = a.labels("forcible");
  for (uint16_t label : forcible) {
    if (label == 0) bad_word("--forcible", "tick (event 0) cannot be forcible");
    if (!has_event(labels, label))
      bad_word("--forcible", "event " + std::to_string(label) + " is not among --events");
  }
  return forcible;
}

// Selfloop and Complement: the labels, their bounds (ADS: every label has
// one; left out, the dialog's default [0, 1000]) and the forcible ones.
label_request label_request_of(const command_args& a, bool timed) {
  const char* extension = timed ? ".ADS" : ".TDS";
  // The operand, the result and the labels are set here; the two empty members are the bounds and
  // the forcible labels, filled in below once the labels are known.
  label_request r{a.operand(0, extension), a.result(1, extension), a.labels("events"), {}, {}};
  if (timed) {
    const time_bound_list given = a.bounds("bounds");
    // The loop after this one walks the labels, not the given bounds, so a bound for an unlisted
    // event would be dropped without a word. This check turns it into an error.
    for (const time_bound& b : given)
      if (!has_event(r.labels, b.event))
        bad_word("--bounds", "event " + std::to_string(b.event) + " is not among --events");
    // Gives exactly one bound per label, in the order of the labels. With --events 13,15 and
    // --bounds 13:2:1000, event 13 gets [2, 1000] and event 15 falls back to [0, 1000].
    for (uint16_t label : r.labels) {
      const time_bound* b = find_time_bound(given, label);
      time_bound bound = b ? *b : time_bound{label, 0, max_time_bound, 0};
      // Only the upper bound is restricted for a controllable event: 2:1000 passes and 2:5 is
      // refused. The default above meets the rule, so only a bound given by the user can fail
      // here.
      if (is_controllable(label) && bound.upper != max_time_bound)
        bad_word("--bounds", "controllable event " + std::to_string(label) + " has no upper bound (1000)");
      r.bounds.push_back(bound);
    }
  } else if (a.flag("bounds")) {
    // A TDS has no bounds to set, so the option is refused rather than ignored.
    bad_word("--bounds", "time bounds belong to the ADS form");
  }
  r.new_forcible = forcible_among(a, r.labels);
  return r;
}

// Both halves of a pair are state numbers, one of each operand, and so share the limit
// max_template_states. The extension is the only difference between the TDS and the ADS command.
mutex_request mutex_of(const command_args& a, const char* extension) {
  return {a.operand(0, extension), a.operand(1, extension), a.result(2, extension),
          a.pairs("pairs", max_template_states, max_template_states)};
}

edit_request edit_of(const command_args& a, bool timed) {
  const char* extension = timed ? ".ADS" : ".TDS";
  edit_request r{a.operand(0, extension), a.result(1, extension), {}};
  // A null pointer means that --changes was not given; the script then stays empty. Otherwise the
  // parser fills the script in place, and on failure why holds the reason shown with the word.
  const std::string* changes = a.value("changes");
  std::string why;
  if (changes != nullptr && !parse_edit_changes(*changes, timed, r.script, why))
    bad_word(*changes, why);
  return r;
}

// FE, FA: the listing's form and the file it goes to.
listing_request listing_of(const command_args& a, const automaton_form<tds>* tds_kind, bool timed) {
  // The kind is recognised by address, so the caller must pass &dat_form itself and not a copy.
  // The ADS row passes a null pointer with timed set, which makes dat false.
  const bool dat = tds_kind == &dat_form;
  // Control data have no template, so their default is the text form; the others default to the
  // template.
  listing_format format = dat ? listing_format::text : listing_format::template_text;
  int given = 0;
  // Each flag overwrites the format, so with two of them the last test would win. Counting them
  // lets the check below refuse the combination instead.
  if (a.flag("text")) format = listing_format::text, ++given;
  if (a.flag("ps")) format = listing_format::postscript, ++given;
  if (a.flag("template")) format = listing_format::template_text, ++given;
  if (given > 1) bad_word("--text/--ps/--template", "one listing form at a time");
  if (dat && format == listing_format::template_text) bad_word("--template", "control data have no template");
  const char* extension = timed ? ".ADS" : dat ? ".DAT" : ".TDS";
  // The form is chosen first and the kind second. An ADS shares .PSS and .PDS with a TDS and
  // differs only in the template, .AAS against .ATS; control data have .PST and .PDT.
  const char* out = format == listing_format::postscript ? (dat ? ".PST" : ".PSS")
                    : format == listing_format::text     ? (dat ? ".PDT" : ".PDS")
                    : timed                              ? ".AAS"
                                                         : ".ATS";
  return {a.operand(0, extension), a.result(1, out), format};
}

void show_listing(const command_args& a) {
  const name_slot slot = a.operand(0, a.flag("ads") ? ".ADS" : a.flag("dat") ? ".DAT" : a.flag("txt") ? ".TXT" : ".TDS");
  run_procedure([&] {
    if (a.flag("txt")) {
      std::ifstream file(slot.path, std::ios::binary);
      char buffer[4096];
      // The last block is usually short: read then fails, but gcount still tells how many bytes
      // came in. A file of 10000 bytes is written as 4096, 4096 and 1808, and the next read, with
      // a count of 0, ends the loop. Binary mode leaves the bytes as they are.
      while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
        std::fwrite(buffer, 1, static_cast<std::size_t>(file.gcount()), stdout);
      // This branch returns before the flush at the end of the procedure, so it needs its own.
      std::fflush(stdout);
      return;
    }
    std::fflush(stdout);
    if (a.flag("ads")) {
      ads automaton;
      // The && order matters: initial means something only after a successful read. Control data
      // are turned away here, since the listing is meant for an automaton.
      if (read_operand(slot, ads_form, automaton) && !refuse_control_data(automaton.initial, "Use show DAT command.")) {
        write_text_listing(stdout, slot.name, automaton);
        // For an ADS the legend is given the events that have time bounds, where the TDS branch
        // passes the forcible ones. Only the labels are needed, so they are copied out of the
        // bounds.
        event_list bounded;
        for (const time_bound& b : automaton.bounds) bounded.push_back(b.event);
        print_event_legend(stdout, event_legend(automaton.states, bounded));
      }
    } else if (a.flag("dat")) {
      tds control;
      if (!read_operand(slot, dat_form, control)) return;
      // An initial state of -1 is what marks control data. Any other value means an ordinary TDS
      // was read, the mirror image of the refusal in the other two branches.
      if (control.initial != -1) {
        processing_refusal({"This is a TDS file."});
        return;
      }
      write_dat_text_listing(stdout, slot.name, control);
    } else {
      tds automaton;
      if (read_operand(slot, tds_form, automaton) && !refuse_control_data(automaton.initial, "Use show DAT command.")) {
        write_text_listing(stdout, slot.name, automaton);
        print_event_legend(stdout, event_legend(automaton.states, automaton.forcible));
      }
    }
    std::fflush(stdout);
  });
}

// FILE is a path as the shell gives it; the format is its extension.
void check_interchange_file(const std::string& file) {
  // The format found here serves only as a test and is dropped; export_models asks for it again
  // when it needs the value.
  interchange_format format;
  if (!format_of_file(file, format)) bad_word(file, "a .gen, .fsm, .xml, .wmod or .cif file expected");
}

void import_models(const command_args& a) {
  check_interchange_file(a.names[0]);
  // The automaton's name is optional. Without it an empty string goes into the request, and
  // checked_name is applied only to a name that was really given.
  model_import_request r{a.names[0], a.names.size() > 1 ? checked_name(a.names[1]) : std::string(), a.no_clobber};
  run(run_import, r);
}

void export_models(const command_args& a) {
  // The file comes last, after any number of automata, so it is taken from the back and
  // operands_of takes everything before it.
  const std::string& file = a.names.back();
  check_interchange_file(file);
  interchange_format format;
  // The return value can be ignored, because check_interchange_file has just accepted the same
  // name.
  format_of_file(file, format);
  // The size counts the file as well: "export PLANT cell.gen" has two names and passes, while
  // three names mean two automata, too many for such a format.
  if (holds_one_automaton(format) && a.names.size() > 2) bad_word(file, "a .gen or .fsm file holds one automaton");
  model_export_request r{operands_of(a, ".TDS"), file, "plant"};
  if (const std::string* kind = a.value("kind")) {
    // The kind stays "plant" unless the option is given, and only these three exact words are
    // accepted.
    if (*kind != "plant" && *kind != "requirement" && *kind != "supervisor")
      bad_word(*kind, "--kind plant, requirement or supervisor expected");
    r.kind = *kind;
  }
  // The output is a plain path and not a result slot, so --no-clobber is checked here, before the
  // export starts. A file counts as existing if it can be opened for reading.
  if (a.no_clobber && std::ifstream(file)) throw command_error{status_refused, file + " exists and --no-clobber is given"};
  run(run_export_models, r);
}

void list_user_directory(const command_args&) {
  std::vector<dir_entry> entries;
  // A negative return is a failure to read the directory and is refused. An empty directory is no
  // error and prints nothing.
  if (list_directory(user_dir_path, entries) < 0)
    throw command_error{status_refused, "the user directory " + user_dir_path + " cannot be read"};
  for (const dir_entry& e : entries) std::printf("%s%s\n", e.name.c_str(), e.is_directory ? "/" : "");
}

// FD option 1: the template's form is the one whose file exists.
void file_template(const command_args& a) {
  const std::string name = checked_name(a.names[0]);
  // --ads settles the form without looking at the disk. Otherwise both templates are tried: .AAS
  // is chosen only when it opens and .ATS does not. With both present, or neither, the form is
  // .ATS.
  bool timed = a.flag("ads");
  if (!timed) {
    std::ifstream ats(file_path(name, ".ATS"));
    std::ifstream aas(file_path(name, ".AAS"));
    timed = !ats && aas;
  }
  const char* templ = timed ? ".AAS" : ".ATS";
  const char* extension = timed ? ".ADS" : ".TDS";
  // The index of the last name covers both usages: "file MACH1" has one name, so the result takes
  // index 0, the template's own name; with a second name it takes index 1.
  const file_template_request r{a.operand(0, templ), a.result(a.names.size() - 1, extension)};
  run(timed ? run_file_aas : run_file_ats, r);
}

void file_all_templates(const command_args& a) {
  // Each flag switches off the other form below, so both together would leave nothing to file.
  if (a.flag("tds") && a.flag("ads")) bad_word("--tds/--ads", "one form, or neither for both");
  if (!a.flag("ads")) run_procedure(run_file_all_ats);
  if (!a.flag("tds")) run_procedure(run_file_all_aas);
}

export_request export_of(const command_args& a, bool timed) {
  // Without --form the result is the same as with --form a. The timed tests make c and d fall
  // through to the error for an ADS, whose message then names only a and b.
  export_format format = export_format::davinci;
  if (const std::string* form = a.value("form")) {
    if (*form == "a") format = export_format::davinci;
    else if (*form == "b") format = export_format::davinci_labelled;
    else if (*form == "c" && !timed) format = export_format::gml;
    else if (*form == "d" && !timed) format = export_format::node_edge_list;
    else bad_word(*form, timed ? "the ADS form takes --form a or b" : "--form a, b, c or d expected");
  }
  return {a.operand(0, timed ? ".ADS" : ".TDS"), a.result(1, ".DAV"), format};
}

void picture_of(const command_args& a) {
  const bool timed = a.flag("ads");
  // The extension comes from the kind of diagram, so it is looked up before the result slot is
  // made.
  const char* extension = picture_extension(timed ? diagram_kind::atg : diagram_kind::ttg);
  const name_slot operand = a.operand(0, timed ? ".ADS" : ".TDS");
  // The picture's name is optional: with one name the index is 0 and the picture is named after
  // the operand, with two it is 1.
  const name_slot picture = a.result(a.names.size() - 1, extension);
  run(timed ? run_picture_ads : run_picture_tds, picture_request{operand, picture});
}

vocalize_request vocalize_of(const command_args& a) {
  vocalize_request r{a.operand(0, ".TDS"), a.result(1, ".TDS"), {}};
  std::vector<vocal_triple> triples;
  if (const std::string* text = a.value("outputs")) {
    // Entries are split at commas, then each at its colons. "0:11:10" becomes source 0, event 11
    // and output 10; in "*:11:10" the source is stored as -1 and stands for every state.
    for (const std::string& item : split_list(*text, ',')) {
      const std::vector<std::string> parts = split_list(item, ':');
      // The three parts are indexed right below, so this check must come first and relies on
      // bad_word not returning.
      if (parts.size() != 3) bad_word(item, "an entry source:event:output expected");
      const long source = parts[0] == "*" ? -1 : checked_number(parts[0], 0, max_template_states, "a state");
      triples.push_back({source, checked_number(parts[1], 0, max_user_event, "an event label"),
                         checked_number(parts[2], 10, 99, "a vocal output")});
    }
  }
  std::string why;
  // The triples are turned into entries with the operand slot at hand, so r must already hold it.
  // A failure here is a refusal with its reason, not a wrongly written word like the errors above.
  if (!vocal_entries_of(r.operand, triples, r.entries, why)) throw command_error{status_refused, why};
  return r;
}

project_request project_of(const command_args& a) {
  // The request has room for one list and a flag that says how to read it, so the two options
  // exclude each other. With neither, the flag is false and the list is read from --null.
  if (a.flag("null") && a.flag("image")) bad_word("--null/--image", "one list, erased or kept");
  const bool image = a.flag("image");
  return {a.operand(0, ".TDS"), a.result(1, ".TDS"), image, a.labels(image ? "image" : "null")};
}

// One row ties a menu code and its dialog to a command with its names, options, help, example and
// function. A null command makes a row for the menu only, and menu_kind::none one for the command
// line only. The names and options columns are more than help text: the functions at the end of
// the file parse them, so a changed word there changes what a command accepts. The records column
// lists the operation names that command_of_record looks up.
const procedure_entry table[] = {
    // --- TTG menu ---------------------------------------------------------------
    {menu_kind::ttg, "0", create_tds_procedure, {6, 5, "0: Create"}, nullptr, "", "", "", "", nullptr, "Create"},
    {menu_kind::ttg, "1\r", selfloop_tds_procedure, {7, 5, "1: Selfloop"}, "selfloop", "IN OUT",
     "--events=L --forcible=L", "adjoin selfloops on the listed events at every state",
     "selfloop PLANT PLANT1 --events 0,13 --forcible 13",
     [](const command_args& a) { run(run_selfloop_tds, label_request_of(a, false)); }, "Selfloop"},
    {menu_kind::ttg, "10", complement_tds_procedure, {16, 5, "10: Complement"}, "complement", "IN OUT",
     "--events=L --forcible=L", "the complement, over its events and the auxiliary --events",
     "complement SUP SUPC --events 99",
     [](const command_args& a) { run(run_complement_tds, label_request_of(a, false)); }, "Complement"},
    {menu_kind::ttg, "11", localize_procedure, {17, 5, "11: Localize"}, "localize", "PLANT SUP OUT OUT",
     "--events=L", "local controllers for the listed events and for tick",
     "localize PLANT SUP LOC1 LOCT --events 11",
     [](const command_args& a) {
       // Localize has two results, the third and fourth names, so none of the shared request
       // builders fits.
       run(run_localize, localize_request{a.operand(0, ".TDS"), a.operand(1, ".TDS"), a.result(2, ".TDS"),
                                          a.result(3, ".TDS"), a.labels("events")});
     },
     "Localize"},
    {menu_kind::ttg, "2", trim_tds_procedure, {8, 5, "2: Trim"}, "trim", "IN OUT", "",
     "the reachable and coreachable part", "trim SUP SUPT",
     [](const command_args& a) { run(run_trim_tds, unary(a, ".TDS")); }, "Trim", ".TDS", ".TDS"},
    {menu_kind::ttg, "3", sync_procedure, {9, 5, "3: Sync"}, "sync", "IN IN... OUT", "",
     "the synchronous product of two or more TDS, folded left to right", "sync MACH1 MACH2 PLANT",
     [](const command_args& a) { run(run_sync_all, product_request{operands_of(a, ".TDS"), a.result(a.names.size() - 1, ".TDS")}); },
     "Sync", ".TDS", ".TDS"},
    {menu_kind::ttg, "4", meet_procedure, {10, 5, "4: Meet"}, "meet", "IN IN... OUT", "",
     "the product over shared events of two or more TDS, folded left to right", "meet PLANT BUF1 PB",
     [](const command_args& a) { run(run_meet_all, product_request{operands_of(a, ".TDS"), a.result(a.names.size() - 1, ".TDS")}); },
     "Meet", ".TDS", ".TDS"},
    {menu_kind::ttg, "5", supcon_procedure, {11, 5, "5: Supcon"}, "supcon", "PLANT SPEC OUT", "--explain --components --engine=E --reorder",
     "the supremal controllable sublanguage: the proper supervisor", "supcon PLANT BUF1 SUP",
     [](const command_args& a) { if (!supcon_on_components(a)) run_supcon_command(a, binary(a, ".TDS")); }, "Supcon", ".TDS", ".TDS"},
    {menu_kind::ttg, "6", mutex_tds_procedure, {12, 5, "6: Mutex"}, "mutex", "IN IN OUT", "--pairs=L",
     "the product without the excluded state pairs", "mutex MACH1 MACH2 MX --pairs 1:1",
     [](const command_args& a) { run(run_mutex_tds, mutex_of(a, ".TDS")); }, "Mutex"},
    {menu_kind::ttg, "7", condat_procedure, {13, 5, "7: Condat"}, "condat", "PLANT SUP OUT", "",
     "the control data of a supervisor (a .DAT)", "condat PLANT SUP SUP",
     [](const command_args& a) {
       // The result is a .DAT while both operands are .TDS, so binary() with its single extension
       // cannot be used. In the example SUP is both operand and result without a clash, since
       // SUP.TDS and SUP.DAT are different files.
       run(run_condat, binary_request{a.operand(0, ".TDS"), a.operand(1, ".TDS"), a.result(2, ".DAT")});
     },
     "Condat", ".TDS", ".DAT"},
    {menu_kind::ttg, "8", supreduce_procedure, {14, 5, "8: Supreduce"}, "supreduce", "PLANT SUP OUT", "",
     "a reduced supervisor with the same control action", "supreduce PLANT SUP SIMSUP",
     [](const command_args& a) { run(run_supreduce, binary(a, ".TDS")); }, "Supreduce", ".TDS", ".TDS"},
    {menu_kind::ttg, "9", minstate_procedure, {15, 5, "9: Minstate"}, "minstate", "IN OUT", "",
     "the state-minimal equivalent", "minstate SUP SUPM",
     [](const command_args& a) { run(run_minstate, unary(a, ".TDS")); }, "Minstate", ".TDS", ".TDS"},
    {menu_kind::ttg, "P0", project_procedure, {6, 31, "P0: Project"}, "project", "IN OUT", "--null=L --image=L",
     "the projection erasing --null events, or keeping --image events", "project PLANT PP --null 12,22",
     [](const command_args& a) { run(run_project, project_of(a)); }, "Project"},
    {menu_kind::ttg, "P1", convert_procedure, {7, 31, "P1: Convert"}, "convert", "IN OUT", "--pairs=L",
     "relabel events old:new", "convert PLANT PC --pairs 11:13",
     [](const command_args& a) {
       // Both sides of a pair are event labels and have the same upper limit; 11:13 turns event 11
       // into 13.
       run(run_convert, convert_request{a.operand(0, ".TDS"), a.result(1, ".TDS"),
                                        a.pairs("pairs", max_user_event, max_user_event)});
     },
     "Convert"},
    {menu_kind::ttg, "H0", vocalize_procedure, {9, 31, "H0: Vocalize"}, "vocalize", "IN OUT", "--outputs=L",
     "vocal outputs on the targets of transitions (source * for every state)", "vocalize G GV --outputs 0:11:10",
     [](const command_args& a) { run(run_vocalize, vocalize_of(a)); }, "Vocalize"},
    {menu_kind::ttg, "H1", outconsis_procedure, {10, 31, "H1: Outconsis"}, "outconsis", "IN OUT", "",
     "output-control-consistent form", "outconsis GV GO",
     [](const command_args& a) { run(run_outconsis, unary(a, ".TDS")); }, "Outconsis", ".TDS", ".TDS"},
    {menu_kind::ttg, "H2", hiconsis_procedure, {11, 31, "H2: Hiconsis"}, "hiconsis", "IN OUT", "",
     "hierarchically consistent form", "hiconsis GO GH",
     [](const command_args& a) { run(run_hiconsis, unary(a, ".TDS")); }, "Hiconsis", ".TDS", ".TDS"},
    {menu_kind::ttg, "H3", higen_procedure, {12, 31, "H3: Higen"}, "higen", "IN OUT", "",
     "the high-level generator", "higen GH GHI",
     [](const command_args& a) { run(run_higen, unary(a, ".TDS")); }, "Higen", ".TDS", ".TDS"},
    {menu_kind::ttg, "H4", allevents_procedure, {13, 31, "H4: Allevents"}, "allevents", "IN OUT", "",
     "one state with a selfloop on every event", "allevents PLANT ALL",
     [](const command_args& a) { run(run_allevents, unary(a, ".TDS")); }, "Allevents", ".TDS", ".TDS"},
    {menu_kind::ttg, "H5", sanity_procedure, {0, 0, nullptr}, "sanity", "IN", "",
     "the sanity check of a TDS (verdict)", "sanity SUP",
     [](const command_args& a) { run(run_sanity, check_request{a.operand(0, ".TDS")}); }, ""},
    {menu_kind::ttg, "R1", supnorm_procedure, {16, 31, "R1: Supnorm"}, "supnorm", "LEGAL PLANT OUT", "--null=L",
     "the supremal normal sublanguage for the --null events", "supnorm BUF1 PLANT SN --null 22",
     [](const command_args& a) {
       // The legal language comes before the plant, unlike the rows that start with PLANT. The
       // order must match the names column.
       run(run_supnorm, supnorm_request{a.operand(0, ".TDS"), a.operand(1, ".TDS"), a.result(2, ".TDS"),
                                        a.labels("null")});
     },
     "Supnorm"},
    {menu_kind::ttg, "I", isomorph_tds_procedure, {6, 53, "I: Isomorph"}, "isomorph", "IN IN", "",
     "whether two TDS are isomorphic (verdict)", "isomorph SUP SUP2",
     [](const command_args& a) { run(run_isomorph_tds, verdict(a, ".TDS")); }, "Isomorph"},
    {menu_kind::ttg, "N", nonconflict_procedure, {7, 53, "N: Nonconflict"}, "nonconflict", "IN IN", "",
     "whether two TDS are nonconflicting (verdict)", "nonconflict PLANT SUP",
     [](const command_args& a) { run(run_nonconflict, verdict(a, ".TDS")); }, "Nonconflict"},
    {menu_kind::ttg, "E", edit_tds_procedure, {8, 53, "E: Edit"}, "edit", "IN OUT", "--changes=T",
     "apply the changes of an Edit record", "edit SUP SUPE --changes \"[mark +[1]],[trans +[0,11,1]]\"",
     [](const command_args& a) { run(run_edit_tds, edit_of(a, false)); }, "Edit"},
    {menu_kind::ttg, "B", recode_tds_procedure, {9, 53, "B: BFS-recode"}, "recode", "IN OUT", "",
     "the states renumbered breadth-first", "recode SUP SUPR",
     [](const command_args& a) { run(run_recode_tds, unary(a, ".TDS")); }, "Recode", ".TDS", ".TDS"},
    {menu_kind::ttg, "U", show_directory, {10, 53, "U: User file directory"}, "ls", "", "",
     "the files of the user directory", "ls", list_user_directory, ""},
    {menu_kind::ttg, "SE", show_tds_procedure, {11, 53, "SE/SA/SX: Show TDS/DAT/TXT"}, "show", "NAME",
     "--dat --txt --ads", "the listing of a TDS (ADS, DAT, TXT) on standard output", "show SUP",
     show_listing, ""},
    {menu_kind::ttg, "SA", show_dat_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::ttg, "SX", show_txt_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::ttg, "FE", file_tds_procedure, {12, 53, "FE/FA/FD: File TDS/DAT/ATS"}, "listing", "IN OUT",
     "--text --ps --template --dat --ads", "a listing file: a template (default), text or PostScript",
     "listing SUP SUP --ps",
     [](const command_args& a) {
       // The tests below take the first flag that matches, so without this check --dat would win
       // over --ads in silence.
       if (a.flag("dat") && a.flag("ads")) bad_word("--dat/--ads", "one form at a time");
       if (a.flag("dat")) run(run_file_dat, listing_of(a, &dat_form, false));
       else if (a.flag("ads")) run(run_file_ads, listing_of(a, nullptr, true));
       else run(run_file_tds, listing_of(a, &tds_form, false));
     },
     ""},
    {menu_kind::ttg, "FA", file_dat_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::ttg, "FD", file_ats_procedure, {0, 0, nullptr}, "file", "TEMPLATE [OUT]", "--ads",
     "file one template (.ATS, or .AAS) as an automaton", "file MACH1",
     file_template, ""},
    {menu_kind::ttg, "GA", export_davinci_tds_procedure, {13, 53, "GA/GB: Export DaVinci file"}, "dav", "IN OUT",
     "--form=F --ads", "a graph-viewer file (.DAV): --form a, b (labelled), c (GML) or d (node-edge list)",
     "dav SUP SUP --form b",
     [](const command_args& a) {
       // The one flag picks the function and is passed to export_of too, where it decides the
       // operand's extension and which forms are allowed; the two must agree.
       const bool timed = a.flag("ads");
       run(timed ? run_export_ads : run_export_tds, export_of(a, timed));
     },
     ""},
    {menu_kind::ttg, "GB", export_davinci_labelled_tds_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::ttg, "GC", export_gml_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::ttg, "GD", export_node_edge_list_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::ttg, "CE", convert_tds_procedure, {14, 53, "CE/DE: Convert/Display TDS"}, "picture", "IN [PICTURE]",
     "--ads", "a picture of the transition graph drawn by Graphviz dot", "picture SUP",
     picture_of, ""},
    {menu_kind::ttg, "DE", display_tds_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},

    // --- ATG menu ---------------------------------------------------------------
    {menu_kind::atg, "0", create_ads_procedure, {7, 5, "0: Create"}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::atg, "1", selfloop_ads_procedure, {8, 5, "1: Selfloop"}, "aselfloop", "IN OUT",
     "--events=L --bounds=L --forcible=L", "adjoin selfloops with time bounds (event:lower:upper)",
     "aselfloop TMACH1 TM1 --events 13 --bounds 13:2:1000",
     [](const command_args& a) { run(run_selfloop_ads, label_request_of(a, true)); }, "ASelfloop"},
    {menu_kind::atg, "2", trim_ads_procedure, {9, 5, "2: Trim"}, "atrim", "IN OUT", "",
     "the reachable and coreachable part of an ADS", "atrim TPLANT TPLANT",
     [](const command_args& a) { run(run_trim_ads, unary(a, ".ADS")); }, "ATrim", ".ADS", ".ADS"},
    {menu_kind::atg, "3", timed_graph_procedure, {10, 5, "3: Timed Graph"}, "timed_graph", "ADS TDS",
     "--mark-all", "the timed transition graph of an ADS", "timed_graph TPLANT PLANT",
     [](const command_args& a) {
       // The option is negated because the field says the opposite: without --mark-all only the
       // default timers are marked, the same default as in the dialog.
       run(run_timed_graph, timed_graph_request{a.operand(0, ".ADS"), a.result(1, ".TDS"), !a.flag("mark-all")});
     },
     "Timed_Graph", ".ADS", ".TDS"},
    {menu_kind::atg, "4", comp_procedure, {11, 5, "4: Compose"}, "comp", "IN IN OUT", "",
     "the composition of two ADS", "comp TMACH1 TMACH2 TPLANT",
     [](const command_args& a) { run(run_comp, binary(a, ".ADS")); }, "Comp", ".ADS", ".ADS"},
    {menu_kind::atg, "5", mutex_ads_procedure, {12, 5, "5: Mutex"}, "amutex", "IN IN OUT", "--pairs=L",
     "the composition without the excluded state pairs", "amutex TMACH1 TMACH2 TMX --pairs 1:1",
     [](const command_args& a) { run(run_mutex_ads, mutex_of(a, ".ADS")); }, "AMutex"},
    {menu_kind::atg, "6", complement_ads_procedure, {13, 5, "6: Complement"}, "acomplement", "IN OUT",
     "--events=L --bounds=L --forcible=L", "the complement of an ADS", "acomplement TMACH1 TC --events 13",
     [](const command_args& a) { run(run_complement_ads, label_request_of(a, true)); }, "AComplement"},
    {menu_kind::atg, "I", isomorph_ads_procedure, {16, 5, "I: Isomorph"}, "aisomorph", "IN IN", "",
     "whether two ADS are isomorphic (verdict)", "aisomorph TMACH1 TMACH2",
     [](const command_args& a) { run(run_isomorph_ads, verdict(a, ".ADS")); }, "AIsomorph"},
    {menu_kind::atg, "E", edit_ads_procedure, {7, 53, "E: Edit"}, "aedit", "IN OUT", "--changes=T",
     "apply the changes of an AEdit record", "aedit TMACH1 TM --changes \"[mark +[1]]\"",
     [](const command_args& a) { run(run_edit_ads, edit_of(a, true)); }, "AEdit"},
    {menu_kind::atg, "B", recode_ads_procedure, {8, 53, "B: BFS-recode"}, "arecode", "IN OUT", "",
     "the states of an ADS renumbered breadth-first", "arecode TPLANT TPR",
     [](const command_args& a) { run(run_recode_ads, unary(a, ".ADS")); }, "ARecode", ".ADS", ".ADS"},
    {menu_kind::atg, "U", show_directory, {9, 53, "U: User file directory"}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::atg, "SE", show_ads_procedure, {10, 53, "SE: Show ADS"}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::atg, "FE", file_ads_procedure, {11, 53, "FE/FD: File ADS/AAS"}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::atg, "FD", file_aas_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::atg, "GA", export_davinci_ads_procedure, {12, 53, "GA/GB: Export DaVinci file"}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::atg, "GB", export_davinci_labelled_ads_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::atg, "CE", convert_ads_procedure, {13, 53, "CE/DE: Convert/Display ADS"}, nullptr, "", "", "", "", nullptr, ""},
    {menu_kind::atg, "DE", display_ads_procedure, {0, 0, nullptr}, nullptr, "", "", "", "", nullptr, ""},

    // --- The command line only -------------------------------------------------
    {menu_kind::none, nullptr, nullptr, {0, 0, nullptr}, "verify", "PLANT SUP [SPEC]", "",
     "whether SUP is controllable and nonblocking with PLANT (with SPEC: within it, supremal) (verdict)",
     "verify PLANT SUP BUF1", verify_command, ""},
    {menu_kind::none, nullptr, nullptr, {0, 0, nullptr}, "file-all", "", "--tds --ads",
     "file every template of the user directory (.ATS, then .AAS)", "file-all", file_all_templates, ""},
    {menu_kind::none, nullptr, nullptr, {0, 0, nullptr}, "import", "FILE [NAME]", "",
     "the automata of a .gen, .fsm, .xml, .wmod or .cif file, a TDS each", "import cell.cif", import_models,
     "Import"},
    {menu_kind::none, nullptr, nullptr, {0, 0, nullptr}, "export", "NAME... FILE", "--kind=K",
     "TDS into a .gen, .fsm, .xml, .wmod or .cif file (--kind plant, requirement, supervisor)",
     "export PLANT SUP cell.cif", export_models, ""},
};

// A word starts at each character that is not a blank and stands first or after a blank, so runs
// of blanks do not count twice: "IN IN OUT" gives 3 and an empty text 0. The test for the first
// character comes before c[-1], which would otherwise read ahead of the text.
int count_words(const char* text) {
  int words = 0;
  for (const char* c = text; *c != '\0'; ++c)
    if (*c != ' ' && (c == text || c[-1] == ' ')) ++words;
  return words;
}

}  // namespace

// The span refers to the static table, so it and the row pointers returned below stay valid as
// long as the program runs.
std::span<const procedure_entry> procedure_table() { return table; }

// Returns the first row with exactly this command, case included, or null. Rows for the menu only
// have a null command and must be skipped, since comparing a string with a null pointer is
// undefined.
const procedure_entry* find_command(const std::string& name) {
  for (const procedure_entry& entry : table)
    if (entry.command != nullptr && name == entry.command) return &entry;
  return nullptr;
}

const procedure_entry* command_of_record(const std::string& operation) {
  for (const procedure_entry& entry : table) {
    // Rows without a command are passed over even when they list a record: "Create" stands in the
    // first row, yet gives null because nothing can run it from the command line.
    if (entry.command == nullptr) continue;
    // Blanks around both the list and the name make the search match whole words, so "Comp" finds
    // neither "Complement" nor "AComplement". The column can also hold several names with blanks
    // between them.
    const std::string records = std::string(" ") + entry.records + " ";
    if (records.find(" " + operation + " ") != std::string::npos) return &entry;
  }
  return nullptr;
}

// Counts the names a command cannot do without: a word in brackets is optional, and one with "..."
// still counts once. "IN IN... OUT" gives 3, "TEMPLATE [OUT]" gives 1 and "NAME... FILE" 2. An
// empty column gives 0, because empty words are skipped.
int least_names(const procedure_entry& entry) {
  int least = 0;
  const std::string names = entry.names;
  for (const std::string& word : split_list(names, ' '))
    if (!word.empty() && word[0] != '[') ++least;
  return least;
}

// -1 means no upper limit and comes from a "..." anywhere in the column, so a caller must test for
// it before comparing. Otherwise words in brackets count as well: "PLANT SUP [SPEC]" gives 3,
// where least_names gives 2.
int most_names(const procedure_entry& entry) {
  const std::string names = entry.names;
  if (names.find("...") != std::string::npos) return -1;
  return count_words(entry.names);
}

// Tells whether the name at index is a path rather than a name in the user directory. The count is
// that of the names really given, since "NAME... FILE" has two words but may take many names: in
// "export PLANT SUP cell.cif" the count is 3 and only index 2 is a path.
bool names_a_path(const procedure_entry& entry, std::size_t index, std::size_t count) {
  const std::vector<std::string> words = split_list(entry.names, ' ');
  // front and back below need at least one word.
  if (words.empty()) return false;
  // Covers import, where FILE comes first and an optional name may follow, so the position is
  // fixed whatever the count.
  if (words.front() == "FILE" && index == 0) return true;
  return words.back() == "FILE" && index + 1 == count;
}

// Looks the option up without its dashes. takes_value is written only when the option is found; on
// false it keeps the value the caller gave it.
bool takes_option(const procedure_entry& entry, const std::string& option, bool& takes_value) {
  for (const std::string& word : split_list(entry.options, ' ')) {
    // Anything shorter than two dashes and a letter is no option. This also drops the empty word
    // that an empty column may give, on which substr(2) would throw.
    if (word.size() < 3) continue;
    const std::size_t equals = word.find('=');
    // Cuts out the name between the dashes and the equals sign: in "--events=L" the sign is at 8,
    // so 6 characters from position 2 give "events". Without a sign, as in "--explain", the rest
    // of the word is the name and the option takes no value.
    if (word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2) != option) continue;
    takes_value = equals != std::string::npos;
    return true;
  }
  return false;
}
