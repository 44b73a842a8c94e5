// What every format's reader shares: the file's events by name and one
// automaton's states by name, numbered as the import rules say.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interchange/interchange.h"

[[noreturn]] inline void refuse(long line, const std::string& what) { throw interchange_error{line, what}; }

// Text kept for the names that are not slices of the file (decoded ones).
struct name_store {
  std::deque<std::string> kept;
  std::string_view keep(std::string text) {
    kept.push_back(std::move(text));
    return kept.back();
  }
};

// Names to numbers for the large tables (states by name): open addressing,
// the keys' text kept by the caller, so a lookup costs one probe or two.
class name_map {
 public:
  // The number of the name, or `value` stored under it when it is new;
  // `inserted` tells which.
  int32_t find_or_add(std::string_view key, int32_t value, bool& inserted) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const uint64_t h = hash(key);
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      slot& s = slots_[i];
      if (s.value < 0) {
        s = slot{h, key, value};
        ++count_;
        inserted = true;
        return value;
      }
      if (s.hash == h && s.key == key) {
        inserted = false;
        return s.value;
      }
    }
  }
  // The number of the name, or -1.
  int32_t find(std::string_view key) const {
    if (slots_.empty()) return -1;
    const uint64_t h = hash(key);
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const slot& s = slots_[i];
      if (s.value < 0) return -1;
      if (s.hash == h && s.key == key) return s.value;
    }
  }

 private:
  struct slot {
    uint64_t hash = 0;
    std::string_view key;
    int32_t value = -1;
  };
  static uint64_t hash(std::string_view key) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
  }
  void grow() {
    std::vector<slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, slot{});
    for (const slot& s : old) {
      if (s.value < 0) continue;
      std::size_t i = s.hash & (slots_.size() - 1);
      while (slots_[i].value >= 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }
  std::vector<slot> slots_;
  std::size_t count_ = 0;
};

// The file's events in declaration order, one per name.
struct event_registry {
  imported_file& file;
  std::unordered_map<std::string, uint32_t> index;
  explicit event_registry(imported_file& f) : file(f) {}

  // The event of the name, declared with its controllability: a name seen
  // before with the other kind is refused.
  uint32_t declare(std::string_view name, bool controllable, long line);
  // The event of a name already declared, or -1.
  long find(std::string_view name) const;
};

// One automaton's states: named as the file names them, numbered at the end.
struct state_registry {
  name_map ids;  // provisional numbers
  std::vector<int64_t> declared;  // declaration sequence, or -1
  int64_t declarations = 0;
  int32_t initial = -1;

  // The provisional number of the state of the name (made when new).
  int32_t id(std::string_view name, long line) {
    bool inserted = false;
    const int32_t s = ids.find_or_add(name, static_cast<int32_t>(declared.size()), inserted);
    if (inserted) {
      if (declared.size() >= static_cast<std::size_t>(max_file_states) + 1)
        refuse(line, "more than 2,097,152 states in one automaton");
      declared.push_back(-1);
    }
    return s;
  }
  // A state without a name (one the file numbers).
  int32_t fresh(long line) {
    if (declared.size() >= static_cast<std::size_t>(max_file_states) + 1)
      refuse(line, "more than 2,097,152 states in one automaton");
    declared.push_back(-1);
    return static_cast<int32_t>(declared.size() - 1);
  }
  bool known(std::string_view name) const { return ids.find(name) >= 0; }
  // Declares the state (its place in the numbering); false when it was declared before.
  bool declare(int32_t state) {
    if (declared[static_cast<std::size_t>(state)] >= 0) return false;
    declared[static_cast<std::size_t>(state)] = declarations++;
    return true;
  }
  void set_initial(int32_t state, long line) {
    if (initial >= 0 && initial != state) refuse(line, "a second initial state: an automaton has exactly one");
    initial = state;
  }
  // Numbers the states (the initial one 0, then the declared ones in their
  // order, then the others in order of first use) and renumbers the
  // automaton's marked states and transitions, given in provisional numbers.
  void finish(imported_automaton& automaton, long line);
};

// Upper bound of the lines of a text up to `at`, counted from 1.
long line_at(const std::string& text, std::size_t at);
// The first byte that makes the text not a text (a NUL or another control
// byte but tab, line feed, carriage return and form feed); refused there.
void check_text(const std::string& text);

// The characters of a CIF identifier, for its reader and its writer.
inline bool cif_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool cif_ident_char(char c) { return cif_ident_start(c) || (c >= '0' && c <= '9'); }
