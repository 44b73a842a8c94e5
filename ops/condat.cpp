// Condat: disabled labels per supervisor state, then the labels to force.
//
// The product is kept flat and only read: one pass over its states collects
// the disabled labels into the supervisor's records, a second appends the
// forced ones, so that every record's disabled part is complete before a
// forced label is appended behind it.
#include "ops/condat.h"

#include <algorithm>
#include <new>

#include "store/invariants.h"

namespace {

bool has_label(const std::vector<des_tran>& trans, uint16_t event) {
  for (const des_tran& t : trans)
    if (t.event == event) return true;
  return false;
}

}  // namespace

void collect_disabled(const std::vector<des_tran>& plant_trans, const des_tran* product_trans,
                      std::size_t product_count, des_state& record) {
  std::size_t j = 0;
  for (const des_tran& t : plant_trans) {
    while (j < product_count && product_trans[j].event < t.event) ++j;
    if (j < product_count && product_trans[j].event == t.event) continue;
    insert_tran(record.trans, t.event, 0);
  }
}

state_array control_data(const state_array& plant, const state_array& supervisor,
                         const flat_product& product, const event_list& forcible) {
  state_array control(supervisor.size());
  const int32_t n = flat_state_count(product);
  for (int32_t i = 0; i < n; ++i) {
    const des_tran* trans = product.trans.data() + product.start[i];
    const std::size_t count = product.start[i + 1] - product.start[i];
    collect_disabled(plant[first_component(product.maps, i)].trans, trans, count,
                     control[second_component(product.maps, i)]);
  }
  std::vector<uint8_t> is_forcible(label_space, 0);
  for (uint16_t e : forcible) is_forcible[e] = 1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t g = first_component(product.maps, i);
    const int32_t s = second_component(product.maps, i);
    des_state& record = control[s];
    if (record.trans.empty() || record.trans[0].event != tick_event) continue;
    // Forcible labels enabled at the supervisor state and eligible in the plant.
    for (const des_tran& t : supervisor[s].trans) {
      if (!is_forcible[t.event] || !has_label(plant[g].trans, t.event)) continue;
      if (has_label(record.trans, t.event)) continue;
      record.trans.push_back(des_tran{0, t.event});
      set_vocal_field(record, vocal_field(record) + 1);
    }
  }
  return control;
}

bool control_is_controllable(const state_array& control) {
  for (const des_state& record : control) {
    const std::size_t forced = vocal_field(record);
    const std::size_t disabled = record.trans.size() - std::min(forced, record.trans.size());
    for (std::size_t k = 0; k < disabled; ++k) {
      const uint16_t e = record.trans[k].event;
      if (e == tick_event ? forced == 0 : !is_controllable(e)) return false;
    }
  }
  return true;
}

core_status condat(const tds& plant, const tds& supervisor, tds& control, bool& controllable) {
  check_tds(plant);
  check_tds(supervisor);
  control = tds();
  controllable = true;
  if (!forcible_consistent(plant, supervisor)) return core_status::inconsistent_forcible;
  {
    flat_product product;
    meet_product_flat(plant.states, supervisor.states, product);
    release_pair_to_state(product.maps);
    std::vector<uint8_t> on_product(label_space, 0);
    for (const des_tran& t : product.trans) on_product[t.event] = 1;
    event_list forcible;
    for (uint16_t e : plant.forcible)
      if (on_product[e]) forcible.push_back(e);
    control.states = control_data(plant.states, supervisor.states, product, forcible);
    control.initial = -1;
    controllable = control_is_controllable(control.states);
  }
  check_control(control);
  return core_status::done;
}
