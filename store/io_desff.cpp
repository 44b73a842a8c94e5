// Binary automaton files: the readers of the TDS/ADS/DAT layout and the legacy DES form
// (the writers are in store/desff_write.cpp, the layout in store/desff_layout.h).
//
// A file is a 41-byte preamble (text banner ending in 0x1A, "Z8^0L;1", the
// endian word), typed blocks (type, length word, contents ending in -1) and a
// 16-byte trailer; every number is little-endian. Writers stream through one
// large buffer into a temporary file beside the target and rename it over the
// target only when everything, length patches included, reached the disk.
// Readers stream through a buffer too and know how many bytes remain, so a
// count is checked against the file before anything is allocated for it:
// a damaged file costs at most its own size in memory and time.
#include "store/io_desff.h"
#include "store/desff_layout.h"
#include "store/messages.h"

#include "store/atomic_file.h"
#include "store/invariants.h"
#include "store/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using namespace desff;

namespace {

// ---------------------------------------------------------------- reading

struct file_in {
  int fd = -1;
  uint64_t left = 0;  // bytes of the file not yet consumed
  std::vector<unsigned char> buf;
  std::size_t head = 0, tail = 0;
  bool quiet = false;  // the legacy reader reports nothing
  file_in() = default;
  file_in(const file_in&) = delete;
  file_in& operator=(const file_in&) = delete;
  // An allocation failure thrown out of a reader still closes the file.
  ~file_in() {
    if (fd >= 0) ::close(fd);
  }
};

bool open_in(file_in& in, const std::string& path) {
  in.fd = open_regular_file(path, in.left);
  if (in.fd < 0) return false;
  in.buf.resize(static_cast<std::size_t>(std::min<uint64_t>(io_buffer_size, in.left + 1)));
  return true;
}

void close_in(file_in& in) {
  if (in.fd >= 0) ::close(in.fd);
  in.fd = -1;
}

bool refill(file_in& in) {
  in.head = 0;
  in.tail = 0;
  for (;;) {
    ssize_t got = ::read(in.fd, in.buf.data(), in.buf.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    in.tail = static_cast<std::size_t>(got);
    return true;
  }
}

// Copies up to size bytes; gives how many arrived.
std::size_t get_bytes(file_in& in, void* data, std::size_t size) {
  unsigned char* p = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    if (in.head == in.tail && !refill(in)) break;
    std::size_t step = std::min(size - done, in.tail - in.head);
    std::memcpy(p + done, in.buf.data() + in.head, step);
    in.head += step;
    done += step;
  }
  in.left = done <= in.left ? in.left - done : 0;
  return done;
}

void read_error(const file_in& in, long got, long asked, int id) {
  if (in.quiet) return;
  file_message(
               "%s: %d: a reading error has occurred, only %ld counts are readed for a "
               "request of %ld counts\n",
               module_name, id, got, asked);
}

void reading_abort(const file_in& in, const char* what, long value) {
  if (in.quiet) return;
  file_message("TDS file reading: %s %ld out of range (abort)", what, value);
}

// Reads count items of item_size bytes into data. A count the rest of the
// file cannot hold is refused before anything is read.
bool get_items(file_in& in, void* data, std::size_t item_size, std::size_t count, int id) {
  if (count > in.left / item_size) {
    read_error(in, static_cast<long>(in.left / item_size), static_cast<long>(count), id);
    return false;
  }
  std::size_t got = get_bytes(in, data, item_size * count);
  if (got != item_size * count) {
    read_error(in, static_cast<long>(got / item_size), static_cast<long>(count), id);
    return false;
  }
  return true;
}

uint32_t decode_u32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}
uint16_t decode_u16(const unsigned char* b) {
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

bool get_u32(file_in& in, uint32_t& v, int id) {
  unsigned char b[4];
  if (in.tail - in.head >= 4 && in.left >= 4) {  // the common case, without a copy
    v = decode_u32(in.buf.data() + in.head);
    in.head += 4;
    in.left -= 4;
    return true;
  }
  if (!get_items(in, b, 4, 1, id)) return false;
  v = decode_u32(b);
  return true;
}
bool get_i32(file_in& in, int32_t& v, int id) {
  uint32_t u;
  if (!get_u32(in, u, id)) return false;
  v = static_cast<int32_t>(u);
  return true;
}
bool get_u16(file_in& in, uint16_t& v, int id) {
  unsigned char b[2];
  if (!get_items(in, b, 2, 1, id)) return false;
  v = decode_u16(b);
  return true;
}
// For the end of the file, where running out is not an error.
bool try_i32(file_in& in, int32_t& v) {
  unsigned char b[4];
  if (get_bytes(in, b, 4) != 4) return false;
  v = static_cast<int32_t>(decode_u32(b));
  return true;
}

bool get_state_number(file_in& in, int32_t& state, int32_t n, int id) {
  if (!get_i32(in, state, id)) return false;
  if (state != terminator && (state < 0 || state >= n)) {
    reading_abort(in, "state", state);
    return false;
  }
  return true;
}

// The banner is not checked: skip to its 0x1A in whole buffers, then the
// signature and the endian word must match.
bool read_preamble(file_in& in, bool report) {
  for (;;) {
    if (in.head == in.tail && !refill(in)) break;
    const unsigned char* begin = in.buf.data() + in.head;
    const void* hit = std::memchr(begin, banner_end, in.tail - in.head);
    std::size_t skip = hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - begin) + 1
                           : in.tail - in.head;
    in.head += skip;
    in.left = skip <= in.left ? in.left - skip : 0;
    if (hit) break;
  }
  char sig[sizeof signature - 1];
  if (get_bytes(in, sig, sizeof sig) != sizeof sig || std::memcmp(sig, signature, sizeof sig) != 0) {
    if (report) file_message("%s", "TDS file reading: signature is different (abort)");
    return false;
  }
  unsigned char b[4];
  if (get_bytes(in, b, 4) != 4 || decode_u32(b) != endian_word) {
    if (report) file_message("%s", "TDS file reading: endian is incorrect (abort)");
    return false;
  }
  return true;
}

// Drops every record equal to an earlier one, keeping the stored order (the
// forced events of control data are not sorted). Sorting positions instead of
// scanning keeps a hostile list from making the load quadratic.
void drop_duplicates(std::vector<des_tran>& trans) {
  std::vector<uint32_t> order(trans.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return tran_less(trans[a], trans[b]); });
  std::vector<char> keep(trans.size(), 1);
  for (std::size_t i = 1; i < order.size(); ++i)
    if (trans[order[i]] == trans[order[i - 1]]) keep[order[i]] = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < trans.size(); ++i)
    if (keep[i]) trans[kept++] = trans[i];
  trans.resize(kept);
}

des_tran decode_tran(uint32_t word) {
  int32_t target = static_cast<int32_t>(word & target_mask);
  if (target > max_tran_state) target -= 1 << target_bits;  // sign of the 22-bit field
  return des_tran{target, static_cast<uint16_t>(word >> target_bits)};
}

// Steps shared by every reader after the preamble: the main block. `legacy`
// reads whole transition lists as stored and 16-bit vocal outputs.
bool read_main_block(file_in& in, state_array& states, int32_t& initial, bool legacy) {
  int32_t type, n;
  uint32_t length;
  if (legacy) {
    if (!try_i32(in, type) || type != main_block) return false;
  } else if (!get_i32(in, type, 10)) {
    return false;
  }
  if (!get_u32(in, length, 11) || !get_i32(in, n, 12) || !get_i32(in, initial, 13)) return false;
  // No transition can name a state beyond max_tran_state, and the writers
  // refuse larger automata: a larger count is damage, and honouring it would
  // cost memory in proportion to a few bytes of the file.
  if (n < 0 || n > max_file_states) {
    reading_abort(in, "state count", n);
    return false;
  }
  resize_states(states, n);

  int32_t state;
  for (;;) {
    if (!get_state_number(in, state, n, 14)) return false;
    if (state == terminator) break;
    states[state].status |= marked_flag;
  }

  // Lists are appended as stored; one that is not strictly ascending may
  // hold duplicates and is cleaned once the section is read.
  std::vector<int32_t> unsorted;
  std::vector<unsigned char> words;
  for (;;) {
    if (!get_state_number(in, state, n, 15)) return false;
    if (state == terminator) break;
    uint16_t count;
    if (!get_u16(in, count, 16)) return false;
    std::vector<des_tran>& trans = states[state].trans;
    if (legacy) trans.clear();  // the legacy list is taken whole, as stored
    if (count == 0) continue;
    words.resize(4u * count);
    if (!get_items(in, words.data(), 4, count, 17)) return false;
    if (trans.empty()) trans.reserve(count);  // exact size in the normal case
    bool ascending = true;
    for (std::size_t i = 0; i < count; ++i) {
      des_tran t = decode_tran(decode_u32(&words[4 * i]));
      if (!trans.empty() && !tran_less(trans.back(), t)) ascending = false;
      trans.push_back(t);
    }
    if (!ascending && !legacy) unsorted.push_back(state);
  }
  std::sort(unsorted.begin(), unsorted.end());
  unsorted.erase(std::unique(unsorted.begin(), unsorted.end()), unsorted.end());
  // The lists of an automaton are sorted by contract, and every operation
  // relies on it; only control data keep their stored order (the forced
  // events follow the disabled ones).
  for (int32_t k : unsorted) {
    std::vector<des_tran>& trans = states[k].trans;
    if (initial == -1) {
      drop_duplicates(trans);
    } else {
      std::sort(trans.begin(), trans.end(), tran_less);
      trans.erase(std::unique(trans.begin(), trans.end()), trans.end());
    }
  }
  // Repeated sections of one state can exceed what a state may hold.
  for (int32_t k = 0; k < n; ++k)
    if (states[k].trans.size() > static_cast<std::size_t>(max_state_trans)) {
      reading_abort(in, "transition count", static_cast<long>(states[k].trans.size()));
      return false;
    }

  for (;;) {
    if (!get_state_number(in, state, n, 18)) return false;
    if (state == terminator) break;
    unsigned value;
    if (legacy) {
      uint16_t v;
      if (!get_u16(in, v, 19)) return false;
      value = v;
    } else {
      uint32_t v;
      if (!get_u32(in, v, 19)) return false;
      value = v;
    }
    set_vocal_field(states[state], value);
  }
  return true;
}

bool read_forcible_block(file_in& in, event_list& forcible) {
  int32_t count, end;
  uint32_t length;
  if (!get_u32(in, length, 20) || !get_i32(in, count, 21)) return false;
  if (count == -1) return true;
  if (count < 0) {
    reading_abort(in, "count", count);
    return false;
  }
  if (count == 0) return get_i32(in, end, 23);
  if (static_cast<uint64_t>(count) > in.left / 2) {
    read_error(in, static_cast<long>(in.left / 2), count, 22);
    return false;
  }
  std::vector<unsigned char> bytes;
  bytes.resize(2u * static_cast<std::size_t>(count));
  forcible.resize(static_cast<std::size_t>(count));
  if (!get_items(in, bytes.data(), 2, static_cast<std::size_t>(count), 22)) return false;
  for (std::size_t i = 0; i < forcible.size(); ++i) forcible[i] = decode_u16(&bytes[2 * i]);
  std::sort(forcible.begin(), forcible.end());
  forcible.erase(std::unique(forcible.begin(), forcible.end()), forcible.end());
  return get_i32(in, end, 23);
}

bool read_origin_block(file_in& in, state_array& states) {
  int32_t count, end;
  uint32_t length;
  if (!get_u32(in, length, 30) || !get_i32(in, count, 31)) return false;
  if (count == -1 || states.empty()) return true;
  // The stored count is not trusted: one value per state of the automaton.
  if (states.size() > in.left / 4) {
    read_error(in, static_cast<long>(in.left / 4), static_cast<long>(states.size()), 32);
    return false;
  }
  for (des_state& s : states) {
    uint32_t v;
    if (!get_u32(in, v, 32)) return false;
    s.origin = static_cast<int32_t>(v);
    s.has_origin = true;
  }
  return get_i32(in, end, 33);
}

// Gives 1 when the block was read, 0 on failure, 2 when its count ends the
// whole reading.
int read_timer_block(file_in& in, state_array& states) {
  int32_t count, state;
  uint32_t length;
  if (!get_u32(in, length, 40) || !get_i32(in, count, 41)) return 0;
  if (count == -1) return 2;
  int32_t n = static_cast<int32_t>(states.size());
  // The block says the automaton carries timer data: every state gets an
  // array, so that a state with no entries keeps it through a rewrite.
  // Only once: a file of many small timer blocks must not cost n each.
  const bool arrays_given = !states.empty() && !states[0].has_timers;
  if (arrays_given)
    for (des_state& s : states) s.has_timers = true;
  // A block whose one record is state 0 with no entries gives state 0 no
  // timer array, so the automaton carries no timer data and no block is
  // written back for it.
  long records = 0;
  bool only_empty_initial = true;
  std::vector<unsigned char> bytes;
  for (;;) {
    if (!get_state_number(in, state, n, 42)) return 0;
    if (state == terminator) {
      if (arrays_given && records == 1 && only_empty_initial)
        for (des_state& s : states) s.has_timers = false;
      return 1;
    }
    uint16_t entries;
    if (!get_u16(in, entries, 43)) return 0;
    bytes.resize(4u * entries);
    if (!get_items(in, bytes.data(), 4, entries, 44)) return 0;
    ++records;
    if (state != 0 || entries != 0) only_empty_initial = false;
    std::vector<timer_entry>& timers = states[state].timers;
    timers.resize(entries);
    for (std::size_t i = 0; i < entries; ++i)
      timers[i] = timer_entry{decode_u16(&bytes[4 * i]), decode_u16(&bytes[4 * i + 2])};
  }
}

bool read_tds_blocks(file_in& in, tds& automaton) {
  int32_t type, word;
  while (try_i32(in, type)) {
    switch (type) {
      case forcible_block:
        if (!read_forcible_block(in, automaton.forcible)) return false;
        break;
      case origin_block:
        if (!read_origin_block(in, automaton.states)) return false;
        break;
      case timer_block: {
        int got = read_timer_block(in, automaton.states);
        if (got == 0) return false;
        if (got == 2) return true;
        break;
      }
      case terminator:
        try_i32(in, word);  // the trailer's 8, whatever it holds
        return true;
      default:
        return true;
    }
  }
  return true;
}

bool read_ads_blocks(file_in& in, ads& automaton) {
  int32_t type, count, end;
  uint32_t length;
  if (!try_i32(in, type) || type != bounds_block) return true;
  if (!get_u32(in, length, 50) || !get_i32(in, count, 51)) return false;
  if (count == -1 || count == 0) return true;
  uint16_t stored = static_cast<uint16_t>(count);
  std::vector<unsigned char> bytes;
  bytes.resize(8u * stored);
  if (!get_items(in, bytes.data(), 8, stored, 52)) return false;
  automaton.bounds.resize(stored);
  for (std::size_t i = 0; i < stored; ++i) {
    const unsigned char* r = &bytes[8 * i];
    automaton.bounds[i] =
        time_bound{decode_u16(r), decode_u16(r + 2), decode_u16(r + 4), decode_u16(r + 6)};
  }
  // One bound per label, in label order; of two for one label the first stored stays.
  std::vector<time_bound>& bounds = automaton.bounds;
  auto by_event = [](const time_bound& a, const time_bound& b) { return a.event < b.event; };
  std::stable_sort(bounds.begin(), bounds.end(), by_event);
  bounds.erase(std::unique(bounds.begin(), bounds.end(),
                           [](const time_bound& a, const time_bound& b) { return a.event == b.event; }),
               bounds.end());
  return get_i32(in, end, 53);
}

// Opens, reads the preamble and main block and lets `blocks` read the rest;
// a failure anywhere releases everything read so far.
template <class Automaton, class Blocks>
int read_file(Automaton& automaton, int32_t& code, const std::string& path, Blocks blocks) {
  free_states(automaton.states);
  file_in in;
  int32_t initial = 0;
  const bool opened = open_in(in, path);
  const bool ok = opened && read_preamble(in, true) &&
                  read_main_block(in, automaton.states, initial, false) && blocks(in, automaton);
  close_in(in);
  if (!opened) file_message("Could not open file: %s\n", path.c_str());
  if (!ok) {
    free_states(automaton.states);
    return 0;
  }
  automaton.initial = initial;
  code = initial;
  return 1;
}

}  // namespace

int read_tds(tds& automaton, int32_t& code, const std::string& base) {
  event_list().swap(automaton.forcible);
  int got = read_file(automaton, code, extension_path(base, code, ".TDS"), read_tds_blocks);
  if (!got) event_list().swap(automaton.forcible);
  // What the reader delivers is sorted, control data's forced part aside.
  if (got && code != -1) {
    check_sorted(automaton.states);
    check_events(automaton.forcible);
  }
  return got;
}

int read_ads(ads& automaton, int32_t& code, const std::string& base) {
  time_bound_list().swap(automaton.bounds);
  int got = read_file(automaton, code, extension_path(base, code, ".ADS"), read_ads_blocks);
  if (!got) time_bound_list().swap(automaton.bounds);
  if (got) {
    check_sorted(automaton.states);
    check_bounds(automaton.bounds);
  }
  return got;
}

bool peek_initial_word(const std::string& path, int32_t& word) {
  file_in in;
  in.quiet = true;
  int32_t type = 0, n = 0;
  uint32_t length = 0;
  bool ok = open_in(in, path) && read_preamble(in, false) && try_i32(in, type) &&
            type == main_block && get_u32(in, length, 11) && get_i32(in, n, 12) &&
            get_i32(in, word, 13);
  close_in(in);
  return ok;
}

int read_legacy_des(const std::string& base, state_array& states, int32_t& code) {
  free_states(states);
  file_in in;
  in.quiet = true;
  int32_t initial = 0;
  const bool ok = open_in(in, extension_path(base, code, ".DES")) && read_preamble(in, false) &&
                  read_main_block(in, states, initial, true);
  close_in(in);
  if (!ok) {
    free_states(states);
    return 0;
  }
  code = initial;
  return 1;
}

bool operand_is_sound(const state_array& states) {
  const std::size_t n = states.size();
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (t.target < 0 || static_cast<std::size_t>(t.target) >= n || t.event > max_user_event)
        return false;
  return true;
}
