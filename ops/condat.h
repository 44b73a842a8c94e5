// Condat: the control data of a supervisor over its plant.
//
// Control data hold one record per supervisor state, in the supervisor's
// numbering: first the labels the supervisor disables there (ascending),
// then the forcible labels it must force where it disables tick; the vocal
// field counts the forced labels, and every target is 0 (see store/model.h).
#pragma once

#include <cstddef>
#include <vector>

#include "ops/products.h"
#include "store/core_status.h"
#include "store/model.h"

// Inserts into `record` every label of the plant state that the product
// state does not carry (targets are not looked at; both lists are sorted).
void collect_disabled(const std::vector<des_tran>& plant_trans, const des_tran* product_trans,
                      std::size_t product_count, des_state& record);

// The control data of supervisor states `supervisor` over `plant`, from the
// product of the two (plant first) and the plant's forcible labels cut to
// those on the product. Always one record per supervisor state; states the
// product never meets keep empty records.
state_array control_data(const state_array& plant, const state_array& supervisor,
                         const flat_product& product, const event_list& forcible);

// True when no record disables an even label other than tick, and every
// record that disables tick forces some label.
bool control_is_controllable(const state_array& control);

// The whole computation: refused when the forcible events are not
// consistent; else `control` gets the control data (initial word -1, no
// forcible list) and `controllable` the verdict. Out of memory throws
// std::bad_alloc.
core_status condat(const tds& plant, const tds& supervisor, tds& control, bool& controllable);
