// The change list of an Edit record read back into its edit script.
#include "cli/edit_changes.h"

#include <iterator>
#include <map>

#include "cli/record_parse.h"
#include "store/model.h"

namespace {

// Items "+[..]" then "-[..]" of `count` numbers each, separated by ",", up
// to the closing "]" (taken); at least one item.
bool take_signed(record_cursor& c, std::size_t count, std::vector<std::vector<long>>& added,
                 std::vector<std::vector<long>>& deleted) {
  // Both lists start empty, and after a false return they can hold the tuples read so far; the
  // callers here give up at once and do not use them.
  added.clear();
  deleted.clear();
  do {
    std::vector<long> tuple;
    if (take(c, "+")) {
      // An added tuple after a deleted one is refused: "+[1],-[2]]" gives added {[1]} and deleted
      // {[2]}, while "-[2],+[1]]" stops at the "+" because deleted is no longer empty.
      if (!deleted.empty() || !take_tuple(c, count, tuple)) return false;
      added.push_back(tuple);
    } else if (take(c, "-")) {
      if (!take_tuple(c, count, tuple)) return false;
      deleted.push_back(tuple);
    } else {
      return false;
    }
  } while (take(c, ","));
  // The loop has asked for an item before the bracket is looked for, so "[mark ]" fails, and so
  // does a comma right before the bracket, which demands another item.
  return take(c, "]");
}

// Needs tuples of at least one number. take_signed gives that, because take_tuple accepts no other
// length than the count it is asked for.
std::vector<long> firsts(const std::vector<std::vector<long>>& tuples) {
  std::vector<long> values;
  for (const std::vector<long>& t : tuples) values.push_back(t[0]);
  return values;
}

bool states_within(const std::vector<long>& states) { return all_within(states, 0, max_edit_state); }
bool labels_within(const std::vector<long>& labels) { return all_within(labels, 0, max_user_event); }

// The narrowing to 32 bits is unchecked, so marks and deleted_states pass values that
// states_within has accepted.
std::vector<int32_t> as_states(const std::vector<long>& values) {
  return std::vector<int32_t>(values.begin(), values.end());
}
// Narrows to 16 bits unchecked; forcible calls labels_within first.
std::vector<uint16_t> as_labels(const std::vector<long>& values) {
  return std::vector<uint16_t>(values.begin(), values.end());
}

// Walks one change list with a single cursor: parse finds a part by its head, and read_part hands
// over to the member that takes the rest of it through its closing bracket. The members write
// straight into the caller's script, so a failure can leave it half filled until
// parse_edit_changes clears it.
struct change_parser {
  record_cursor c;
  bool ads;
  edit_script& script;
  std::string& why;

  // Gives false, so that a check can set its reason and end the parse in one return statement.
  bool fail(const std::string& reason) {
    why = reason;
    return false;
  }

  bool malformed(const char* part) {
    return fail(std::string("the ") + part + " part is not as an Edit record writes it");
  }

  bool marks() {
    std::vector<std::vector<long>> added, deleted;
    if (!take_signed(c, 1, added, deleted)) return malformed("mark");
    const std::vector<long> marked = firsts(added), unmarked = firsts(deleted);
    // Each list is checked by itself: "+[1],+[3],-[2]" passes, "+[3],+[1]" and "+[1],+[1]" do not.
    // A state that is both marked and unmarked is not refused here.
    if (!strictly_rising(marked) || !strictly_rising(unmarked))
      return fail("the marker states of an Edit record are listed rising, each once");
    if (!states_within(marked) || !states_within(unmarked)) return fail("a marker state is out of range");
    script.marks = as_states(marked);
    script.unmarks = as_states(unmarked);
    return true;
  }

  bool deleted_states() {
    std::vector<std::vector<long>> added, deleted;
    // The part has the signed form but can only remove: "[states -[4]]" is read, "[states +[4]]"
    // is refused.
    if (!take_signed(c, 1, added, deleted) || !added.empty()) return malformed("states");
    const std::vector<long> states = firsts(deleted);
    if (!strictly_rising(states))
      return fail("the deleted states of an Edit record are listed rising, each once");
    if (!states_within(states)) return fail("a deleted state is out of range");
    script.deleted = as_states(states);
    return true;
  }

  bool forcible() {
    std::vector<std::vector<long>> added, deleted;
    if (!take_signed(c, 1, added, deleted)) return malformed("forcible");
    // Unlike the states, these labels may come in any order and may repeat; the script keeps them
    // as the record lists them.
    if (!labels_within(firsts(added)) || !labels_within(firsts(deleted)))
      return fail("a forcible label is out of range");
    script.forcible_added = as_labels(firsts(added));
    script.forcible_deleted = as_labels(firsts(deleted));
    return true;
  }

  // "[%3d [%4d,%4d]]" per bound. The record shows every bound as it ended,
  // so a label listed twice shows one bound twice.
  bool time_bounds() {
    // Holds the first bounds shown for a label, so that a repeat can be compared with them. An
    // equal repeat still goes into the script a second time.
    std::map<long, std::pair<long, long>> seen;
    do {
      long label = 0, lower = 0, upper = 0;
      // The label is padded to three places and the bounds to four: "[  5 [   2,  10]]" gives 5, 2
      // and 10, while "[5 [2,10]]" is refused.
      if (!take(c, "[") || !take_padded(c, 3, label) || !take(c, " [") || !take_padded(c, 4, lower) ||
          !take(c, ",") || !take_padded(c, 4, upper) || !take(c, "]]"))
        return malformed("changed time bounds");
      // A negative upper bound needs no test of its own: lower is at least 0 and may not exceed
      // it.
      if (label < 1 || label > max_user_event || lower < 0 || upper > max_time_bound || lower > upper)
        return fail("a changed time bound is out of range");
      if (is_controllable(static_cast<unsigned>(label)) && upper != max_time_bound)
        return fail("a controllable label's upper bound is always infinite (1000)");
      // emplace leaves an existing entry alone, so for a repeated label `at` points to the first
      // pair: 2,10 followed by 2,12 is refused instead of one of them being picked.
      auto [at, fresh] = seen.emplace(label, std::make_pair(lower, upper));
      if (!fresh && at->second != std::make_pair(lower, upper))
        return fail("label " + std::to_string(label) + " is shown with two different bounds");
      script.bounds.push_back(edit_bound{static_cast<uint16_t>(label), static_cast<uint16_t>(lower),
                                         static_cast<uint16_t>(upper)});
    } while (take(c, ","));
    return take(c, "]") || malformed("changed time bounds");
  }

  bool transitions() {
    std::vector<std::vector<long>> added, deleted;
    if (!take_signed(c, 3, added, deleted)) return malformed("trans");
    // Tuples compare number by number, so the order is source state, then label, then target:
    // [0,11,1] comes before [0,12,0].
    if (!strictly_rising(added) || !strictly_rising(deleted))
      return fail("the transitions of an Edit record are listed in order, each once");
    for (const auto* list : {&added, &deleted})
      for (const std::vector<long>& t : *list)
        if (!states_within({t[0], t[2]}) || !labels_within({t[1]}))
          return fail("a transition is out of range");
    for (const std::vector<long>& t : added)
      script.added.push_back(
          {static_cast<int32_t>(t[0]), static_cast<uint16_t>(t[1]), static_cast<int32_t>(t[2])});
    for (const std::vector<long>& t : deleted)
      script.removed.push_back(
          {static_cast<int32_t>(t[0]), static_cast<uint16_t>(t[1]), static_cast<int32_t>(t[2])});
    script.transitions_edited = true;
    return true;
  }

  // "[s,o]" or "[old,new]" pairs up to "]" (taken), rising, at least one.
  bool output_pairs(const char* part, std::vector<pair_entry>& pairs) {
    std::vector<std::vector<long>> tuples;
    // take_tuples stops before the bracket and accepts an empty list, so the empty part is refused
    // and the bracket taken here.
    if (!take_tuples(c, 2, "]", tuples) || tuples.empty() || !take(c, "]")) return malformed(part);
    if (!strictly_rising(tuples))
      return fail(std::string("the ") + part + " pairs are listed rising, each once");
    for (const std::vector<long>& p : tuples) {
      if (p[0] < 0 || p[1] < 0 || p[1] > max_user_event || illegal_output(p[1]))
        return fail(std::string("a ") + part + " pair is out of range");
      pairs.push_back({static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1])});
    }
    return true;
  }

  bool outputs() {
    if (!output_pairs("voc", script.outputs)) return false;
    // The pairs rise, so two outputs for one state stand side by side: [1,20],[1,30] passes the
    // order test and still names state 1 twice.
    for (std::size_t i = 1; i < script.outputs.size(); ++i)
      if (script.outputs[i].first == script.outputs[i - 1].first)
        return fail("state " + std::to_string(script.outputs[i].first) +
                    " is given two outputs, and the record does not say which came last");
    return states_within(firsts_of(script.outputs)) || fail("a vocal state is out of range");
  }

  static std::vector<long> firsts_of(const std::vector<pair_entry>& pairs) {
    std::vector<long> values;
    for (const pair_entry& p : pairs) values.push_back(p.first);
    return values;
  }

  bool uniform() {
    if (!output_pairs("unif", script.uniform)) return false;
    for (const pair_entry& p : script.uniform)
      if (p.first > max_user_event || illegal_output(p.first)) return fail("a unif pair is out of range");
    return true;
  }

  // The parts in the order of the edit's stages, the record's order.
  static constexpr const char* part_heads[] = {"[mark ",  "[states ", "[forcible ", "[changed time bounds ",
                                               "[trans ", "[voc ",    "[unif "};

  // The numbers are indexes into part_heads, as they are in read_part: a change to the order of
  // the heads must be made in all three places.
  bool wanted(std::size_t part) const {
    if (part == 3) return ads;
    if (part == 5 || part == 6) return !ads;
    return true;
  }

  bool read_part(std::size_t part) {
    switch (part) {
      case 0: return marks();
      case 1: return deleted_states();
      case 2: return forcible();
      case 3: return time_bounds();
      case 4: return transitions();
      case 5: return outputs();
      default: return uniform();
    }
  }

  bool parse() {
    constexpr std::size_t parts = std::size(part_heads);
    // An empty text is an edit without changes; edit_step passes it for a record that names the
    // operand alone.
    if (at_end(c)) return true;
    std::size_t next = 0;
    for (;;) {
      if (take(c, "rch")) {
        script.reach = true;
        if (!at_end(c)) return fail("nothing follows rch in an Edit record");
        return true;
      }
      // The search starts behind the last part read, which keeps the order and refuses repeats:
      // after "[trans " (index 4) it starts at 5, so a later "[mark " (index 0) is not found.
      // Parts passed over are simply absent from the record.
      std::size_t found = next;
      while (found < parts && !(wanted(found) && next_is(c, part_heads[found]))) ++found;
      if (found == parts) {
        // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on
        // "literal" + std::string temporaries.
        std::string reason = "\"";
        reason += c.text.substr(c.at, 24);
        reason += ads ? "\" is not a change of an AEdit record in its place"
                      : "\" is not a change of an Edit record in its place";
        return fail(reason);
      }
      take(c, part_heads[found]);
      if (!read_part(found)) return false;
      next = found + 1;
      if (at_end(c)) return true;
      if (!take(c, ",")) return fail("the changes of an Edit record are separated by \",\"");
    }
  }
};

}  // namespace

bool parse_edit_changes(const std::string& text, bool ads, edit_script& script, std::string& why) {
  script = edit_script{};
  change_parser parser{{text}, ads, script, why};
  if (parser.parse()) return true;
  // Emptied again, so that a failed parse does not hand its first parts to the caller.
  script = edit_script{};
  return false;
}
