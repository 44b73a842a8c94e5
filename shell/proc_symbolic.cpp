// Supcon on components from the command line: the components read with the
// frame's loaders, the symbolic or the explicit engine, the supervisor filed
// in BFS-recode numbering, and the record naming both component lists.
#include "shell/proc_symbolic.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/frame.h"
#include "shell/makeit.h"
#include "store/progress.h"
#include "symbolic/component_supcon.h"

namespace {

// Runs Supcon on lists of component automata named on the command line. supcon_on_components
// checks the options and turns the comma lists into a components_request, which run_request passes
// to run_supcon_components. That loads the components, settles the engine, and then either files
// the supervisor or, when it was counted but not built, reports its state and transition counts.
// The progress variables are file-wide because the listener is a plain function, so they must be
// reset before each symbolic run.
enum class engine_choice { automatic, symbolic, explicit_product };

struct components_request {
  std::vector<name_slot> plants, specs;
  name_slot result;
  engine_choice engine = engine_choice::automatic;
  bool reorder = false;
};

// Up to this product of component sizes the explicit engine is chosen by
// default: its product then takes well under a second and a few hundred MB.
constexpr uint64_t explicit_space = uint64_t{1} << 22;

// --- Progress on the error stream ---------------------------------------------

// A long computation says what it is doing once it has run a second: each
// new phase at once, within a phase at most once a second.
constexpr auto quiet_start = std::chrono::seconds(1);
constexpr auto line_interval = std::chrono::seconds(1);
std::chrono::steady_clock::time_point progress_since, last_line;
std::string last_phase;

void progress_line(const progress_point& point) {
  // The stop test comes before the time limits, so a stop request takes effect even at a point
  // that would print nothing.
  if (stop_requested()) throw computation_stopped();
  const auto now = std::chrono::steady_clock::now();
  if (now - progress_since < quiet_start) return;
  const std::string text = point.phase;
  // The phase is told apart by its text up to the first comma; with no comma find gives npos and
  // the whole text counts. A change after the comma is therefore no new phase and stays under the
  // one-second limit.
  const std::string phase = text.substr(0, text.find(','));
  if (phase == last_phase && now - last_line < line_interval) return;
  last_phase = phase;
  last_line = now;
  const std::string count = std::to_string(point.count);
  std::fprintf(stderr, "vork: %s: ", point.operation ? point.operation : "Supcon");
  // The phase text is itself the format and receives the count as a string, so its one conversion
  // has to be %s.
  std::fprintf(stderr, point.phase, count.c_str());
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string name_list(const std::vector<name_slot>& slots) {
  std::vector<std::string> names;
  names.reserve(slots.size());
  for (const name_slot& slot : slots) names.push_back(slot.name);
  return entries_part("", names);
}

// Covers the half-open range from..to. The pointers refer to elements of parts, which must outlive
// them and must not be resized meanwhile.
std::vector<const tds*> pointers(const std::vector<tds>& parts, std::size_t from, std::size_t to) {
  std::vector<const tds*> p;
  for (std::size_t i = from; i < to; ++i) p.push_back(&parts[i]);
  return p;
}

void run_supcon_components(const components_request& request) {
  start_processing();
  std::vector<const name_slot*> slots;
  for (const name_slot& s : request.plants) slots.push_back(&s);
  for (const name_slot& s : request.specs) slots.push_back(&s);
  std::vector<tds> parts(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (!load_operand(*slots[i], tds_form, parts[i])) return;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (refuse_nondeterministic({{slots[i], &parts[i].states}})) return;
  // Parts holds the plants first, then the specs, in slot order. With 2 plants and 3 specs, plants
  // takes indices 0 and 1 and specs takes 2 to 4.
  const std::vector<const tds*> plants = pointers(parts, 0, request.plants.size());
  const std::vector<const tds*> specs = pointers(parts, request.plants.size(), parts.size());
  explain_empty_result("No supervisor exists for this plant and specification.");

  engine_choice engine = request.engine;
  // A space of exactly 4194304 (2 to the 22nd) still goes to the explicit engine; one more goes to
  // the symbolic one.
  if (engine == engine_choice::automatic)
    engine = component_space(plants, specs) <= explicit_space ? engine_choice::explicit_product
                                                               : engine_choice::symbolic;
  tds supervisor;
  component_counts counts;
  core_status status;
  if (engine == engine_choice::explicit_product) {
    status = explicit_supcon(plants, specs, supervisor);
    // The explicit engine fills no counts, so built is set by hand; otherwise its supervisor could
    // be taken for one that was only counted.
    counts.built = true;
  } else {
    progress_since = last_line = std::chrono::steady_clock::now();
    last_phase.clear();
    current_run().progress.listener = progress_line;
    symbolic_options options;
    options.reorder = request.reorder;
    status = symbolic_supcon(plants, specs, options, supervisor, counts);
  }
  if (status == core_status::inconsistent_forcible) {
    forcible_refusal("TDS");
    return;
  }
  const std::string record =
      record_end(record_head(request.result.name, "Supcon", {name_list(request.plants), name_list(request.specs)}));
  if (!counts.built) {
    // Counted but too large for a file: the counts are the result.
    if (stop_requested()) throw computation_stopped();
    const std::string states = big_text(counts.states), transitions = big_text(counts.transitions);
    // The record text gets its sizes from the counts here, because there is no built supervisor
    // for counts_text to read.
    note_counted({request.result.name, record + "  (" + states + "," + transitions + ")", states, transitions});
    result_too_large(request.result, states, transitions);
    return;
  }
  if (write_processed(request.result, supervisor))
    finish_record(record + counts_text(supervisor.states), record_indent(request.result), true);
}

std::vector<name_slot> component_slots(const command_args& args, std::size_t i) {
  // A command_args holding just the split names lets operand resolve each component as it would a
  // name given on the command line.
  command_args list;
  list.names = split_list(args.names[i], ',');
  if (list.names.empty()) bad_word(args.names[i], "a comma list of component names expected");
  std::vector<name_slot> slots;
  for (std::size_t k = 0; k < list.names.size(); ++k) slots.push_back(list.operand(k, ".TDS"));
  return slots;
}

}  // namespace

bool supcon_on_components(const command_args& args) {
  const std::string* engine = args.value("engine");
  if (!args.flag("components")) {
    // Without --components its companion options are refused rather than ignored, before false
    // sends the caller on to the plain Supcon.
    if (engine != nullptr) bad_word("--engine", "chooses the engine of --components");
    if (args.flag("reorder")) bad_word("--reorder", "belongs to --components");
    return false;
  }
  if (args.flag("explain")) bad_word("--explain", "explains the plain Supcon, not the one on components");
  components_request request;
  if (engine != nullptr) {
    if (*engine == "symbolic") request.engine = engine_choice::symbolic;
    else if (*engine == "explicit") request.engine = engine_choice::explicit_product;
    else bad_word(*engine, "--engine symbolic or explicit expected");
  }
  request.reorder = args.flag("reorder");
  // Only an explicit engine named by the user conflicts with --reorder. With the automatic choice
  // it is accepted, and it matters only if the symbolic engine is then picked.
  if (request.reorder && request.engine == engine_choice::explicit_product)
    bad_word("--reorder", "orders the variables of the symbolic engine");
  request.plants = component_slots(args, 0);
  request.specs = component_slots(args, 1);
  request.result = args.result(2, ".TDS");
  run_request<components_request>(run_supcon_components, request);
  return true;
}
