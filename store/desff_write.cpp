// Binary automaton files: the writers of the TDS/ADS/DAT layout and the legacy DES form.
//
// A writer streams through one large buffer into a temporary file beside the
// target and renames it over the target only when everything, length
// patches included, reached the disk (store/desff_layout.h: the layout).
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

// ---------------------------------------------------------------- writing

struct file_out {
  int fd = -1;
  std::vector<unsigned char> buf;
  uint64_t flushed = 0;  // bytes already handed to the file
  bool failed = false;

  uint64_t position() const { return flushed + buf.size(); }
};

void write_error(long written, long asked, int id) {
  file_message(
               "%s: %d: a writing error has occurred, only %ld counts are written for a "
               "request of %ld counts\n",
               module_name, id, written, asked);
}

// Writes all of data at offset (or at the end when offset < 0); reports and
// marks the writer failed on a short write.
bool raw_write(file_out& out, const unsigned char* data, std::size_t size, long long offset,
               int id) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = offset < 0 ? ::write(out.fd, data + done, size - done)
                             : ::pwrite(out.fd, data + done, size - done,
                                        static_cast<off_t>(offset + static_cast<long long>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      note_file_error(got < 0 ? errno : ENOSPC);
      write_error(static_cast<long>(done), static_cast<long>(size), id);
      out.failed = true;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool flush_out(file_out& out, int id) {
  if (out.failed) return false;
  if (out.buf.empty()) return true;
  if (!raw_write(out, out.buf.data(), out.buf.size(), -1, id)) return false;
  out.flushed += out.buf.size();
  out.buf.clear();
  return true;
}

void put_bytes(file_out& out, const void* data, std::size_t size) {
  if (out.buf.size() + size > io_buffer_size && !flush_out(out, 1)) return;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  out.buf.insert(out.buf.end(), p, p + size);
}

void encode_u32(unsigned char* b, uint32_t v) {
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
  b[2] = static_cast<unsigned char>(v >> 16);
  b[3] = static_cast<unsigned char>(v >> 24);
}

void put_u32(file_out& out, uint32_t v) {
  unsigned char b[4];
  encode_u32(b, v);
  put_bytes(out, b, 4);
}
void put_i32(file_out& out, int32_t v) { put_u32(out, static_cast<uint32_t>(v)); }
void put_u16(file_out& out, uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  put_bytes(out, b, 2);
}

// Opens a block: type and a placeholder length; gives the length word's offset.
uint64_t begin_block(file_out& out, int32_t type) {
  put_i32(out, type);
  uint64_t at = out.position();
  put_u32(out, 0);
  return at;
}

// The length counts from the length word to the block's last byte.
void end_block(file_out& out, uint64_t length_at) {
  put_i32(out, terminator);
  if (out.failed) return;
  uint32_t length = static_cast<uint32_t>(out.position() - length_at);
  unsigned char b[4];
  encode_u32(b, length);
  if (length_at >= out.flushed) {
    std::memcpy(out.buf.data() + (length_at - out.flushed), b, 4);
  } else {
    raw_write(out, b, 4, static_cast<long long>(length_at), 2);
  }
}

void put_preamble(file_out& out) {
  put_bytes(out, banner, sizeof banner - 1);
  put_bytes(out, &banner_end, 1);
  put_bytes(out, signature, sizeof signature - 1);
  put_u32(out, endian_word);
}

void put_trailer(file_out& out) {
  put_i32(out, terminator);
  put_i32(out, 8);
  put_u32(out, 0);
  put_u32(out, 0);
}

// Refuses what the layout cannot hold rather than writing a file that reads
// back as something else or not at all: more states than the readers take,
// a list longer than its 16-bit count, a target that does not fit the
// transition word's 22 bits.
bool fits_layout(const state_array& states) {
  if (states.size() > static_cast<std::size_t>(max_file_states)) {
    file_message("TDS file writing: state count %ld out of range (abort)",
                 static_cast<long>(states.size()));
    return false;
  }
  for (std::size_t k = 0; k < states.size(); ++k) {
    const des_state& s = states[k];
    if (s.trans.size() > static_cast<std::size_t>(max_state_trans) ||
        s.timers.size() > static_cast<std::size_t>(max_state_trans)) {
      file_message("TDS file writing: state %ld has too many entries (abort)", static_cast<long>(k));
      return false;
    }
    for (const des_tran& t : s.trans)
      if (t.target < min_file_target || t.target > max_tran_state) {
        file_message("TDS file writing: state %ld out of range (abort)",
                     static_cast<long>(t.target));
        return false;
      }
  }
  return true;
}

// One state's section: its number, the count, a word per transition (label
// in the top 10 bits, target in the low 22).
void put_transitions(file_out& out, int32_t state, const std::vector<des_tran>& trans) {
  put_i32(out, state);
  put_u16(out, static_cast<uint16_t>(trans.size()));
  for (const des_tran& t : trans)
    put_u32(out, (static_cast<uint32_t>(t.event) << target_bits) |
                     (static_cast<uint32_t>(t.target) & target_mask));
}

void put_main_block(file_out& out, const state_array& states, int32_t code) {
  uint64_t at = begin_block(out, main_block);
  int32_t n = static_cast<int32_t>(states.size());
  put_i32(out, n);
  put_i32(out, code);
  for (int32_t k = 0; k < n; ++k)
    if (is_marked(states[k])) put_i32(out, k);
  put_i32(out, terminator);
  for (int32_t k = 0; k < n; ++k) {
    const std::vector<des_tran>& trans = states[k].trans;
    if (trans.empty()) continue;
    put_transitions(out, k, trans);
  }
  put_i32(out, terminator);
  for (int32_t k = 0; k < n; ++k)
    if (is_vocal(states[k])) {
      put_i32(out, k);
      put_i32(out, static_cast<int32_t>(vocal_field(states[k])));
    }
  end_block(out, at);
}

void put_tds_blocks(file_out& out, const tds& automaton) {
  const state_array& states = automaton.states;
  int32_t n = static_cast<int32_t>(states.size());
  if (!automaton.forcible.empty()) {
    uint64_t at = begin_block(out, forcible_block);
    put_i32(out, static_cast<int32_t>(automaton.forcible.size()));
    for (uint16_t e : automaton.forcible) put_u16(out, e);
    end_block(out, at);
  }
  if (n > 0 && states[0].has_origin) {
    uint64_t at = begin_block(out, origin_block);
    put_i32(out, n);
    // A state without an origin has no ATG state to name: -1 says so.
    for (const des_state& s : states) put_i32(out, s.has_origin ? s.origin : -1);
    end_block(out, at);
  }
  if (n > 0 && states[0].has_timers) {
    uint64_t at = begin_block(out, timer_block);
    put_i32(out, n);
    for (int32_t k = 0; k < n; ++k) {
      const std::vector<timer_entry>& timers = states[k].timers;
      if (timers.empty()) continue;
      put_i32(out, k);
      put_u16(out, static_cast<uint16_t>(timers.size()));
      for (const timer_entry& t : timers) {
        put_u16(out, t.event);
        put_u16(out, t.timer);
      }
    }
    end_block(out, at);
  }
}

void put_ads_blocks(file_out& out, const ads& automaton) {
  uint64_t at = begin_block(out, bounds_block);
  put_i32(out, static_cast<int32_t>(static_cast<uint16_t>(automaton.bounds.size())));
  for (const time_bound& b : automaton.bounds) {
    put_u16(out, b.event);
    put_u16(out, b.lower);
    put_u16(out, b.upper);
    put_u16(out, b.forcible);
  }
  end_block(out, at);
}

// Writes a whole file through atomic_file: the old file stays as it was
// unless the new one is complete. Gives the file size or 0.
template <class Body>
long write_file(const std::string& path, Body body) {
  atomic_file file;
  if (!atomic_open(file, path)) {
    file_message("Could not create file: %s\n", path.c_str());
    return 0;
  }
  // An allocation failure thrown out of the body leaves no temporary behind.
  struct abandon_on_throw {
    atomic_file& file;
    ~abandon_on_throw() {
      if (std::uncaught_exceptions() > 0) atomic_abandon(file);
    }
  } guard{file};
  file_out out;
  out.fd = file.fd;
  long size = 0;
  out.buf.reserve(io_buffer_size);
  body(out);
  if (flush_out(out, 3)) size = static_cast<long>(out.position());
  if (size == 0) {
    atomic_abandon(file);
    return 0;
  }
  switch (atomic_commit(file)) {
    case commit_status::done: return size;
    case commit_status::sync_failed: write_error(0, size, 4); break;
    case commit_status::close_failed: write_error(0, size, 5); break;
    case commit_status::rename_failed:
      file_message("Could not create file: %s\n", path.c_str());
      break;
  }
  return 0;
}

}  // namespace

long write_tds(const tds& automaton, int32_t code, const std::string& base) {
  std::string path = extension_path(base, code, ".TDS");
  if (!fits_layout(automaton.states)) return 0;
  return write_file(path, [&](file_out& out) {
    put_preamble(out);
    put_main_block(out, automaton.states, code);
    put_tds_blocks(out, automaton);
    put_trailer(out);
  });
}

long write_ads(const ads& automaton, int32_t code, const std::string& base) {
  std::string path = extension_path(base, code, ".ADS");
  if (!fits_layout(automaton.states)) return 0;
  if (automaton.bounds.size() > UINT16_MAX) {
    file_message("TDS file writing: time-bound count %ld out of range (abort)",
                 static_cast<long>(automaton.bounds.size()));
    return 0;
  }
  return write_file(path, [&](file_out& out) {
    put_preamble(out);
    put_main_block(out, automaton.states, code);
    put_ads_blocks(out, automaton);
    put_trailer(out);
  });
}

long write_legacy_des(const state_array& states, const std::string& path) {
  static constexpr char legacy_banner[] = "BOLK DES file. Version 1.0";  // 26 bytes, no zero
  if (!fits_layout(states)) return 0;
  const int32_t n = static_cast<int32_t>(states.size());
  return write_file(path, [&](file_out& out) {
    put_bytes(out, legacy_banner, sizeof legacy_banner - 1);
    put_bytes(out, &banner_end, 1);
    put_bytes(out, signature, sizeof signature - 1);
    put_u32(out, endian_word);
    put_i32(out, main_block);
    // Unlike the standard blocks, the length counts from after its own word.
    uint64_t at = out.position();
    put_u32(out, 0);
    put_i32(out, n);
    put_i32(out, 0);
    for (int32_t k = 0; k < n; ++k)
      if (is_marked(states[k])) put_i32(out, k);
    put_i32(out, terminator);
    for (int32_t k = 0; k < n; ++k) {
      const std::vector<des_tran>& trans = states[k].trans;
      put_transitions(out, k, trans);
    }
    put_i32(out, terminator);
    put_i32(out, terminator);  // no vocal outputs
    if (!out.failed) {
      unsigned char b[4];
      encode_u32(b, static_cast<uint32_t>(out.position() - at - 4));
      if (at >= out.flushed) std::memcpy(out.buf.data() + (at - out.flushed), b, 4);
      else raw_write(out, b, 4, static_cast<long long>(at), 2);
    }
    put_trailer(out);
  });
}
