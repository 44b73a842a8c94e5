// Supervisor reduction: merging supervisor states that exert the same control.
//
// A supervisor state x is characterised by E(x), the labels of its outgoing
// transitions, D(x), the labels it disables (control data), M(x), whether it
// is marked, and T(x), whether the plant state it tracks is marked. Two
// states may share a class when neither enables a label the other disables
// (and, when marking counts, equal T implies equal M), and when the same
// holds, recursively, for the states their common labels lead to. Classes
// are formed greedily in a fixed order of tests, so the result, its
// numbering and the lower bound `slb` are fully determined by the input.
//
// The same core serves Localize, which drops the marking rule and the lower
// bound and brings control data of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/model.h"

enum class reduce_mode { supreduce, localize };

// Result codes of reduce_supervisor. Codes of the supervisor's file are those
// of the plant's plus supervisor_code_offset.
constexpr int reduce_done = 0;
constexpr int reduce_empty = -1;        // plant or supervisor has 0 states
constexpr int reduce_single = -2;       // supervisor of one state, at most one transition
constexpr int reduce_no_file = 1;       // operand cannot be opened, result cannot be created
constexpr int reduce_bad_format = 2;    // format word
constexpr int reduce_bad_block = 3;     // block type
constexpr int reduce_read_error = 4;    // short read, or a number out of range
constexpr int reduce_no_room_supervisor_markers = 5;
constexpr int reduce_no_room_plant_markers = 6;
constexpr int reduce_no_room_supervisor_triples = 7;
constexpr int reduce_no_room_plant_triples = 8;
constexpr int reduce_bad_signature = 9;
constexpr int supervisor_code_offset = 10;
constexpr int reduce_out_of_memory = 30;
constexpr int reduce_unreachable = 40;  // a state off the spanning tree, or no plant move for it

// Out-of-memory codes (mem_error is set with them): the dialog reports those
// as memory exhaustion, every other positive code as an internal error.
bool is_memory_code(int code);

// Pseudo-events: a state without outgoing transitions gets a selfloop on a
// label private to it, so that it takes part in no test and its class still
// shows in the result. Labels from first_pseudo_event on never reach a file.
constexpr int32_t supervisor_pseudo_base = 1000;
constexpr int32_t plant_pseudo_base = 5000;
constexpr int32_t first_pseudo_event = 1000;

// An operand as the reduction sees it: per state, its transitions in stored
// order (CSR: state s owns entries start[s] .. start[s + 1]), a state without
// any carrying its pseudo-transition.
struct reduction_tran {
  int32_t event;
  int32_t target;
};
struct reduction_graph {
  int32_t states = 0;
  std::vector<uint8_t> marked;       // one per state
  std::vector<uint64_t> start;       // states + 1 entries
  std::vector<reduction_tran> trans;
};

// Reads the automaton block of a file (standard or legacy layout). Gives 0,
// or 1, 2, 3, 4, 9 for the file, 5/6 (markers) and 7/8 (transitions) for
// memory (supervisor/plant; mem_error set). Targets and state numbers outside
// the automaton count as a read error.
int read_reduction_graph(const std::string& path, bool is_plant, reduction_graph& graph);
// The same from an automaton in memory: false when a target lies outside the
// automaton, or (mem_error set) when memory ran out.
bool make_reduction_graph(const state_array& states, bool is_plant, reduction_graph& graph);

// Disabled labels per supervisor state, in the order of the control data.
struct disabled_table {
  std::vector<uint64_t> start;  // supervisor states + 1 entries
  std::vector<uint16_t> events;
};
// Reads control data for `states` supervisor states. A file that cannot be
// opened or read, or whose framing differs, gives every state an empty list;
// blocks of states outside the supervisor are skipped.
bool read_disabled_table(const std::string& path, int32_t states, disabled_table& table);
bool make_disabled_table(const state_array& control, int32_t states, disabled_table& table);

struct reduction {
  double ratio = 0;         // supervisor states / result states
  long slb = 0;             // lower bound estimate (Supreduce mode)
  int32_t result_states = 0;
  // The reduced automaton as the legacy file holds it: marks and, per state,
  // its labels below first_pseudo_event in the order written.
  state_array result;
};

// How the wait list answers "is this pair assumed already": `automatic`
// takes a bit per ordered pair while n * n bits are few enough, else a hash
// set that grows with the list.
enum class wait_membership { automatic, dense, hashed };

// The result as an automaton of the model, taken out of `out`: each state's
// list sorted by label and then target, as reading the legacy file back
// gives it (a class that joins two targets under one label may hold them
// in the other order).
state_array result_automaton(reduction& out);

// The reduction of a supervisor over its plant with the given control data.
// Gives a result code; `out` is filled on reduce_done. Out of memory sets
// mem_error and gives reduce_out_of_memory.
int reduce_supervisor(const reduction_graph& plant, const reduction_graph& supervisor,
                      const disabled_table& disabled, reduce_mode mode, reduction& out,
                      wait_membership membership = wait_membership::automatic);

// The whole reduction from files: plant, supervisor and control data are
// read, the result written in the legacy layout to `result_path` unless that
// is empty (the result then lives in `out` alone). Out on reduce_empty and
// reduce_single as on reduce_done, with ratio and slb left 0.
int reduce_supervisor_files(const std::string& plant_path, const std::string& supervisor_path,
                            const std::string& control_path, const std::string& result_path,
                            reduce_mode mode, reduction& out);

// Control data for a reduction: one record per supervisor state, holding
// (label, 0) for every label that some plant state paired with it in the
// meet of plant and supervisor has and the meet state lacks. With `only`
// given, labels outside that list are left out. The DAT has initial word -1
// and no forced events. False and mem_error when memory ran out.
bool reduction_control_data(const state_array& plant, const state_array& supervisor,
                            const event_list* only, tds& control);
