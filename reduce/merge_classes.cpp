// Merging by classes: per-class facts, the attempt's own union-find, and the joins of a successful attempt.
#include "reduce/merge_classes.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "store/progress.h"

namespace {

constexpr std::size_t label_words = 16;  // labels 0..1023

struct label_bits {
  uint64_t w[label_words] = {};
};
void set_label(label_bits& bits, int32_t e) {
  if (e >= 0 && e < static_cast<int32_t>(label_words * 64)) bits.w[e >> 6] |= uint64_t{1} << (e & 63);
}
void add_labels(label_bits& bits, const label_bits& o) {
  for (std::size_t k = 0; k < label_words; ++k) bits.w[k] |= o.w[k];
}
bool labels_meet(const label_bits& a, const label_bits& b) {
  uint64_t any = 0;
  for (std::size_t k = 0; k < label_words; ++k) any |= a.w[k] & b.w[k];
  return any != 0;
}

struct class_facts {
  label_bits enabled, disabled;
  uint8_t flags = 0;                 // bit 2T + M for each (T, M) of a member
  std::vector<reduction_tran> next;  // per label one successor, by label
};

bool event_less(const reduction_tran& a, const reduction_tran& b) { return a.event < b.event; }

struct class_merger {
  const reduction_graph& sup;
  const control_sets& sets;
  class_partition& classes;
  std::vector<class_facts> facts;  // by class id, permanent classes
  // The attempt's own classes: roots of permanent class ids, touched ones
  // stamped; a root's facts live in `trial` while it has absorbed another.
  std::vector<uint32_t> t_stamp;
  std::vector<int32_t> t_parent, t_trial;
  uint32_t stamp = 0;
  std::vector<class_facts> trial;
  std::size_t trial_used = 0;
  std::vector<std::pair<int32_t, int32_t>> t_queue, t_unions;
  uint64_t joins = 0;
};

void make_facts(class_merger& m) {
  const control_sets& s = m.sets;
  const int32_t n = m.sup.states;
  m.facts.assign(static_cast<std::size_t>(n), class_facts());
  for (int32_t x = 0; x < n; ++x) {
    class_facts& f = m.facts[x];
    for (uint64_t k = s.e_start[x]; k < s.e_start[x + 1]; ++k) set_label(f.enabled, s.e_set[k]);
    for (uint64_t k = s.d_start[x]; k < s.d_start[x + 1]; ++k) set_label(f.disabled, s.d_set[k]);
    f.flags = static_cast<uint8_t>(1u << (s.plant_marked[x] * 2 + m.sup.marked[x]));
    for (uint64_t k = m.sup.start[x]; k < m.sup.start[x + 1]; ++k) f.next.push_back(m.sup.trans[k]);
    std::sort(f.next.begin(), f.next.end(), event_less);
  }
  m.t_stamp.assign(static_cast<std::size_t>(n), 0);
  m.t_parent.assign(static_cast<std::size_t>(n), 0);
  m.t_trial.assign(static_cast<std::size_t>(n), -1);
}

int32_t t_root(class_merger& m, int32_t c) {
  if (m.t_stamp[c] != m.stamp) {
    m.t_stamp[c] = m.stamp;
    m.t_parent[c] = c;
    m.t_trial[c] = -1;
  }
  while (m.t_parent[c] != c) c = m.t_parent[c];
  return c;
}
const class_facts& t_facts(const class_merger& m, int32_t root) {
  return m.t_trial[root] < 0 ? m.facts[root] : m.trial[static_cast<std::size_t>(m.t_trial[root])];
}

bool facts_consistent(const class_merger& m, const class_facts& a, const class_facts& b) {
  if (labels_meet(a.enabled, b.disabled) || labels_meet(b.enabled, a.disabled)) return false;
  if (m.sets.mode != reduce_mode::supreduce) return true;
  // Equal T with different M, one flag from each side.
  const unsigned x = a.flags, y = b.flags;
  return !(((x & 1) && (y & 2)) || ((x & 2) && (y & 1)) || ((x & 4) && (y & 8)) || ((x & 8) && (y & 4)));
}

// Joins the two roots (class ids whose representatives are the class
// numbers): the one with the smaller representative stays the root.
void t_join(class_merger& m, int32_t a, int32_t b) {
  if (m.classes.rep[b] < m.classes.rep[a]) std::swap(a, b);
  // Room first: growing `trial` would move the facts read below.
  if (m.trial_used == m.trial.size()) m.trial.emplace_back();
  const class_facts& fa = t_facts(m, a);
  const class_facts& fb = t_facts(m, b);
  class_facts& joined = m.trial[m.trial_used];
  joined.enabled = fa.enabled;
  add_labels(joined.enabled, fb.enabled);
  joined.disabled = fa.disabled;
  add_labels(joined.disabled, fb.disabled);
  joined.flags = static_cast<uint8_t>(fa.flags | fb.flags);
  joined.next.clear();
  std::size_t p = 0, q = 0;
  while (p < fa.next.size() || q < fb.next.size()) {
    if (q == fb.next.size() || (p < fa.next.size() && fa.next[p].event < fb.next[q].event)) {
      joined.next.push_back(fa.next[p++]);
    } else if (p == fa.next.size() || fb.next[q].event < fa.next[p].event) {
      joined.next.push_back(fb.next[q++]);
    } else {
      m.t_queue.emplace_back(fa.next[p].target, fb.next[q].target);
      joined.next.push_back(fa.next[p++]);
      ++q;
    }
  }
  m.t_trial[a] = static_cast<int32_t>(m.trial_used++);
  m.t_parent[b] = a;
  m.t_unions.emplace_back(a, b);
  ++m.joins;
}

bool closure_holds(class_merger& m, int32_t i, int32_t j) {
  if (++m.stamp == 0) {
    std::fill(m.t_stamp.begin(), m.t_stamp.end(), 0);
    m.stamp = 1;
  }
  m.trial_used = 0;
  m.t_queue.clear();
  m.t_unions.clear();
  m.t_queue.emplace_back(i, j);
  for (std::size_t k = 0; k < m.t_queue.size(); ++k) {
    const int32_t a = t_root(m, m.classes.class_id[m.t_queue[k].first]);
    const int32_t b = t_root(m, m.classes.class_id[m.t_queue[k].second]);
    if (a == b) continue;
    // Fails anyway: a class below i failed against every class there is.
    if (m.classes.rep[a] < i || m.classes.rep[b] < i) return false;
    if (!facts_consistent(m, t_facts(m, a), t_facts(m, b))) return false;
    t_join(m, a, b);
  }
  return true;
}

// The joins of a successful attempt made permanent: members relabelled
// from the smaller class, facts carried by the class that stays.
void merge_unions(class_merger& m) {
  class_partition& c = m.classes;
  for (const auto& [root, other] : m.t_unions) {
    const int32_t ca = c.class_id[c.rep[root]], cb = c.class_id[c.rep[other]];
    const int32_t keep = join_larger_first(c, ca, cb);
    const int32_t gone = keep == ca ? cb : ca;
    class_facts& fk = m.facts[keep];
    class_facts& fg = m.facts[gone];
    add_labels(fk.enabled, fg.enabled);
    add_labels(fk.disabled, fg.disabled);
    fk.flags = static_cast<uint8_t>(fk.flags | fg.flags);
    std::vector<reduction_tran> next;
    std::merge(fk.next.begin(), fk.next.end(), fg.next.begin(), fg.next.end(), std::back_inserter(next),
               event_less);
    next.erase(std::unique(next.begin(), next.end(),
                           [](const reduction_tran& a, const reduction_tran& b) { return a.event == b.event; }),
               next.end());
    fk.next = std::move(next);
    std::vector<reduction_tran>().swap(fg.next);
  }
}

}  // namespace

void merge_by_classes(const control_sets& sets, class_partition& classes, uint64_t& steps) {
  class_merger m{*sets.sup, sets, classes, {}, {}, {}, {}, 0, {}, 0, {}, {}, 0};
  make_facts(m);
  const int32_t n = sets.sup->states;
  for (int32_t i = 0; i < n; ++i) {
    report_progress("%s supervisor states examined", static_cast<uint64_t>(i));
    if (class_of(classes, i) != i) continue;
    for (int32_t j = i + 1; j < n; ++j) {
      if (class_of(classes, j) != j || !control_consistent(sets, i, j)) continue;
      if (closure_holds(m, i, j)) merge_unions(m);
    }
  }
  steps += m.joins;
}
