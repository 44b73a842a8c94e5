// Procedure requests: what each dialog gathers, and the run that carries it
// out. A request names every file and option the procedure uses; its run
// loads, computes, writes the result and the MAKEIT record from the request
// alone and asks nothing, so a procedure can be run without its dialog
// (tests, scripts) with the same files and record as through its keys. Runs
// are called inside the frame: run_request(run_supcon, request).
#pragma once

#include "shell/shell_only.h"

#include <string>
#include <vector>

#include "ops/edit.h"
#include "shell/names.h"
#include "store/model.h"

// One operand, one result: Trim, Recode, Minstate, Timed_Graph.
struct unary_request {
  name_slot operand, result;
};
// Two operands, one result: Sync, Meet, Comp, Supcon, Condat, Supreduce.
struct binary_request {
  name_slot first, second, result;
};
// Sync and Meet of two or more operands, folded left to right in memory.
struct product_request {
  std::vector<name_slot> operands;
  name_slot result;
};
// Two operands and a verdict: Isomorph, Nonconflict.
struct verdict_request {
  name_slot first, second;
};

struct timed_graph_request {
  name_slot operand, result;
  bool mark_default_only = true;
};

struct project_request {
  name_slot operand, result;
  bool image = false;   // labels retained, else labels erased
  event_list labels;    // as entered, sorted
};

// Convert: the relabelling pairs as entered (sorted, repeats once).
struct convert_request {
  name_slot operand, result;
  pair_list pairs;
};

// Supnorm: legal language and plant generators, the labels erased.
struct supnorm_request {
  name_slot legal, plant, result;
  event_list null_labels;  // as entered, sorted
};

struct localize_request {
  name_slot plant, supervisor, event_controller, tick_controller;
  event_list events;
};

// Vocalize: the entries (source, event, target, output) as entered, sorted.
struct vocalize_request {
  name_slot operand, result;
  quad_list entries;
};
// A vocal entry as typed: source (-1 for "*", every state), event, output.
struct vocal_triple {
  long source, event, output;
};
// The entries of the triples on the operand, as the dialog admits them;
// false with `why` when the operand cannot be read or a triple is illegal.
bool vocal_entries_of(const name_slot& operand, const std::vector<vocal_triple>& triples,
                      quad_list& entries, std::string& why);

// Create, option 1: the automaton as entered (and checked), to be filed.
struct create_tds_request {
  name_slot result;
  tds automaton;
};
struct create_ads_request {
  name_slot result;
  ads automaton;
};
// Create, option 2: a blank template to be written.
struct blank_template_request {
  name_slot templ;
};
// File a template (FD): the template and the automaton's name.
struct file_template_request {
  name_slot templ, result;
};

// Selfloop and Complement: the labels adjoined (or the auxiliary labels of
// the complement), their bounds as entered (ADS form) and the forcible ones
// among them, ascending with every entry kept: the record quotes each label
// as often as it was typed, the automaton takes it once.
struct label_request {
  name_slot operand, result;
  event_list labels;
  time_bound_list bounds;
  std::vector<uint16_t> new_forcible;
};

// Mutex: the operands, the result and the excluded state pairs, sorted.
struct mutex_request {
  name_slot first, second, result;
  pair_list pairs;
};

// The sanity check: the TDS to check.
struct check_request {
  name_slot operand;
};

// Show: the file to look at.
struct show_request {
  name_slot operand;
};

// Edit: the file, the result's name and every change in entry order.
struct edit_request {
  name_slot operand, result;
  edit_script script;
};

// FILE(TDS), FILE(ADS), FILE(DAT): the file and the listing to make of it.
enum class listing_format { template_text, text, postscript };
struct listing_request {
  name_slot operand, result;
  listing_format format = listing_format::template_text;
};

// Export (GA, GB, GC, GD): the automaton and the .DAV file.
enum class export_format { davinci, davinci_labelled, gml, node_edge_list };
struct export_request {
  name_slot operand, result;
  export_format format = export_format::davinci;
};

// Convert (CE): the automaton and the picture's name; Display (DE): the picture.
struct picture_request {
  name_slot operand, picture;
};
struct display_request {
  name_slot picture;
};

void run_trim_tds(const unary_request& request);
void run_trim_ads(const unary_request& request);
void run_recode_tds(const unary_request& request);
void run_recode_ads(const unary_request& request);
void run_minstate(const unary_request& request);
void run_timed_graph(const timed_graph_request& request);
void run_sync(const binary_request& request);
void run_meet(const binary_request& request);
void run_comp(const binary_request& request);
// Sync and Meet of request.operands: with two, run_sync and run_meet.
void run_sync_all(const product_request& request);
void run_meet_all(const product_request& request);
void run_supcon(const binary_request& request);
void run_condat(const binary_request& request);
void run_supreduce(const binary_request& request);
void run_localize(const localize_request& request);
void run_isomorph_tds(const verdict_request& request);
void run_isomorph_ads(const verdict_request& request);
void run_nonconflict(const verdict_request& request);
void run_project(const project_request& request);
void run_vocalize(const vocalize_request& request);
void run_outconsis(const unary_request& request);
void run_hiconsis(const unary_request& request);
void run_higen(const unary_request& request);
void run_convert(const convert_request& request);
void run_allevents(const unary_request& request);
void run_supnorm(const supnorm_request& request);
void run_create_tds(const create_tds_request& request);
void run_create_ads(const create_ads_request& request);
void run_blank_ats(const blank_template_request& request);
void run_blank_aas(const blank_template_request& request);
void run_legacy_des(const unary_request& request);
void run_file_ats(const file_template_request& request);
void run_file_aas(const file_template_request& request);
// FD option 2: every template of the user directory.
void run_file_all_ats();
void run_file_all_aas();
void run_selfloop_tds(const label_request& request);
void run_selfloop_ads(const label_request& request);
void run_complement_tds(const label_request& request);
void run_complement_ads(const label_request& request);
void run_mutex_tds(const mutex_request& request);
void run_mutex_ads(const mutex_request& request);
void run_sanity(const check_request& request);
void run_show_tds(const show_request& request);
void run_show_ads(const show_request& request);
void run_show_dat(const show_request& request);
void run_show_txt(const show_request& request);
void run_edit_tds(const edit_request& request);
void run_edit_ads(const edit_request& request);
void run_file_tds(const listing_request& request);
void run_file_ads(const listing_request& request);
void run_file_dat(const listing_request& request);
void run_export_tds(const export_request& request);
void run_export_ads(const export_request& request);
void run_picture_tds(const picture_request& request);
void run_picture_ads(const picture_request& request);
void run_display_tds(const display_request& request);
void run_display_ads(const display_request& request);
