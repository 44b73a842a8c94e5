// Supervisor reduction: the order of its steps, from the operands to the result and the lower bound.
//
// Each step has a module of its own, its data and invariant stated there:
// reduce/operands.h       working copies, disabled tables, control data, E/D/T
// reduce/plant_map.h      the spanning-tree map of supervisor into plant (T)
// reduce/classes.h        the partition into classes
// reduce/merge_pairs.h    merge attempts by the wait list of pairs (reduce/wait_list.h)
// reduce/merge_classes.h  merge attempts by congruence closure
// reduce/result.h         the classes as the result automaton
// reduce/lower_bound.h    slb, from the supervisor, T and D only (reduce/compat_rules.h)
#include "reduce/supreduce.h"

#include <utility>
#include <vector>

#include "reduce/classes.h"
#include "reduce/lower_bound.h"
#include "reduce/merge_classes.h"
#include "reduce/merge_pairs.h"
#include "reduce/operands.h"
#include "reduce/plant_map.h"
#include "reduce/result.h"
#include "store/io_desff.h"

namespace {

core_status reduce(const reduction_graph& plant, const reduction_graph& sup, const disabled_table& disabled,
                   reduce_mode mode, wait_membership membership, merge_method method, std::size_t budget,
                   reduction& out) {
  if (plant.states == 0 || sup.states == 0) return core_status::empty_operand;
  if (sup.trans.size() == 1) return core_status::own_result;
  class_partition classes;
  make_singletons(sup.states, classes);
  control_sets sets;
  sets.plant_marked.assign(static_cast<std::size_t>(sup.states), 0);
  std::vector<int32_t> image;
  if (!map_to_plant(sup, plant, image)) return core_status::unreachable;
  for (int32_t x = 0; x < sup.states; ++x) sets.plant_marked[x] = plant.marked[image[x]];
  std::vector<int32_t>().swap(image);
  make_control_sets(sup, mode, disabled, sets);
  uint64_t steps = 0;
  if (method == merge_method::automatic && deterministic(sets))
    merge_by_classes(sets, classes, steps);
  else
    merge_by_pairs(sets, membership, classes, steps);
  build_result(sup, classes, out);
  out.steps = steps;
  if (mode == reduce_mode::supreduce) {
    out.slb = estimate_lower_bound(lower_bound_operand{sup, sets.plant_marked, sets.d_start, sets.d_set}, budget);
  } else {
    out.slb = 0;
  }
  return core_status::done;
}

}  // namespace

core_status reduce_supervisor(const reduction_graph& plant, const reduction_graph& supervisor,
                              const disabled_table& disabled, reduce_mode mode, reduction& out,
                              wait_membership membership, merge_method method, std::size_t lower_bound_budget) {
  out = reduction();
  const core_status status = reduce(plant, supervisor, disabled, mode, membership, method, lower_bound_budget, out);
  if (status != core_status::done) out = reduction();
  if (status == core_status::unreachable) out.failure_code = reduce_unreachable;
  return status;
}

core_status make_reduction_operands(state_array& plant, state_array& supervisor, reduction_graph& plant_graph,
                                    reduction_graph& supervisor_graph, int& failure_code) {
  failure_code = 0;
  if (make_reduction_graph(plant, true, plant_graph) != core_status::done) {
    failure_code = reduce_bad_operand;
    return core_status::target_out_of_range;
  }
  if (make_reduction_graph(supervisor, false, supervisor_graph) != core_status::done) {
    failure_code = reduce_bad_operand + supervisor_code_offset;
    return core_status::target_out_of_range;
  }
  free_states(plant);
  if (plant_graph.states == 0 || supervisor_graph.states == 0) return core_status::empty_operand;
  if (supervisor_graph.trans.size() == 1) return core_status::own_result;
  free_states(supervisor);
  return core_status::done;
}

core_status supreduce(state_array& plant, state_array& supervisor, reduction& out) {
  out = reduction();
  // The control data walk the product of both: a target outside its
  // automaton is refused before that walk could read past the array.
  if (!operand_is_sound(plant) || !operand_is_sound(supervisor)) {
    out.failure_code = reduce_bad_operand + (operand_is_sound(plant) ? supervisor_code_offset : 0);
    return core_status::target_out_of_range;
  }
  tds control;
  reduction_control_data(plant, supervisor, nullptr, control);
  reduction_graph plant_graph, supervisor_graph;
  const core_status status =
      make_reduction_operands(plant, supervisor, plant_graph, supervisor_graph, out.failure_code);
  if (status == core_status::own_result) {
    // A supervisor this small is its own reduction.
    out.ratio = 1;
    out.slb = static_cast<long>(supervisor.size());
    out.result_states = static_cast<int32_t>(supervisor.size());
    out.result = std::move(supervisor);
    free_states(supervisor);
  }
  if (status != core_status::done) return status;
  disabled_table disabled;
  make_disabled_table(control.states, supervisor_graph.states, disabled);
  free_states(control.states);
  return reduce_supervisor(plant_graph, supervisor_graph, disabled, reduce_mode::supreduce, out);
}
