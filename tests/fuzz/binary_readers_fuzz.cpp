// Fuzz harness: binary readers (TDS, ADS, DAT, legacy DES), write-back, and the
// core operations on a loaded TDS.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "ops/products.h"
#include "ops/reach.h"
#include "store/io_desff.h"

// Turns one fuzz input into operands for the binary readers and aborts when something accepted
// does not survive being written and read again. LLVMFuzzerInitialize sets up the scratch
// directory named here once, with one file reachable under four extensions. For each input
// LLVMFuzzerTestOneInput first screens the declared state count, then overwrites that shared file
// and runs the TDS, ADS and legacy DES readers in turn. Automata read as TDS that pass
// operand_is_sound also go through the core operations, whose results are tested for soundness
// again.
static std::string dir;

static void put_file(const std::string& path, const uint8_t* data, size_t size) {
  // Opening with "wb" truncates the file in place and keeps its inode, so the hard links made at
  // start-up show the new bytes too.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Declared state count, for keeping the fuzzer inside its memory budget: the
// format lets a tiny file declare millions of empty states.
static long long declared_states(const uint8_t* data, size_t size) {
  // The count is a little-endian 32-bit number 20 bytes after the first 0x1A byte. With that byte
  // at offset 10 it starts at 30, so the input needs at least 34 bytes; a shorter one, or one
  // without the byte, counts as 0.
  const void* hit = std::memchr(data, 0x1A, size);
  if (!hit) return 0;
  size_t at = static_cast<const uint8_t*>(hit) - data + 1 + 7 + 4 + 4 + 4;
  if (at + 4 > size) return 0;
  uint32_t v = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
  return static_cast<int32_t>(v);
}

static bool same(const state_array& a, const state_array& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    const des_state &x = a[k], &y = b[k];
    // Status bits 1 and 2 (mask 6) are left out of the comparison. The origin counts only when
    // present, and the timer counts must agree before the loop below indexes both lists.
    if ((x.status & ~6) != (y.status & ~6) || x.has_origin != y.has_origin ||
        x.has_timers != y.has_timers || (x.has_origin && x.origin != y.origin) ||
        x.trans != y.trans || x.timers.size() != y.timers.size())
      return false;
    for (size_t i = 0; i < x.timers.size(); ++i)
      if (x.timers[i].event != y.timers[i].event || x.timers[i].timer != y.timers[i].timer)
        return false;
  }
  return true;
}

// rmdir removes only an empty directory, so a new scratch file name has to be added to this list
// as well.
static void clean_up() {
  for (const char* name : {"in.TDS", "in.ADS", "in.DES", "in.DAT", "out.TDS", "out.ADS", "out.DAT"})
    unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

// Memory-backed scratch files: the harness writes and reads several per input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char tmpl[] = "/dev/shm/fzwork.XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  dir = tmpl;
  std::atexit(clean_up);
  // One inode under every extension: a single write per input feeds all readers.
  std::string base = dir + "/in";
  // The file must exist before the other names can be linked to it.
  put_file(base + ".TDS", nullptr, 0);
  for (const char* ext : {".ADS", ".DES", ".DAT"})
    if (link((base + ".TDS").c_str(), (base + ext).c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  long long n = declared_states(data, size);
  if (n > 5000) return 0;
  std::string base = dir + "/in";
  std::string out = dir + "/out";
  put_file(base + ".TDS", data, size);

  for (int32_t start_code : {0, -1}) {
    // The code is passed by reference, preset to 0 or -1, and comes back as the automaton's
    // initial field. A read started with -1 is also written with -1.
    tds a;
    int32_t code = start_code;
    if (read_tds(a, code, base)) {
      if (a.initial != code) std::abort();
      int32_t wcode = start_code == -1 ? -1 : code;
      if (write_tds(a, wcode, out)) {
        tds b;
        int32_t c2 = wcode;
        if (!read_tds(b, c2, out)) std::abort();
        if (!same(a.states, b.states) || a.forcible != b.forcible) std::abort();
        if (start_code != -1 && c2 != code) std::abort();
      }
      // The operations run only on a sound operand, and on copies, so that a stays as it was read.
      if (operand_is_sound(a.states)) {
        tds t = a;
        trim_tds(t.states, t.forcible);
        if (!operand_is_sound(t.states)) std::abort();
        std::vector<int32_t> nn;
        tds r = a;
        if (!r.states.empty()) { reach_tds(r.states, r.forcible); bfs_recode(r.states, nn); }
        // A product pairs states, so 400 states can already give 160000 pairs; larger operands are
        // skipped.
        if (a.states.size() <= 400 && count_transitions(a.states) <= 4000) {
          state_array p;
          product_maps maps;
          meet_product(a.states, a.states, p, maps);
          if (!operand_is_sound(p)) std::abort();
          tds x = a, y = a, z;
          sync_product(x, y, z, maps);
          if (!operand_is_sound(z.states)) std::abort();
        }
      }
    }
  }
  {
    ads a;
    int32_t code = 0;
    if (read_ads(a, code, base)) {
      if (write_ads(a, code, out)) {
        ads b;
        int32_t c2 = code;
        if (!read_ads(b, c2, out)) std::abort();
        if (!same(a.states, b.states) || a.bounds.size() != b.bounds.size()) std::abort();
      }
    }
  }
  {
    state_array s;
    int32_t code = 0;
    if (read_legacy_des(base, s, code)) {
      tds a;
      a.states = s;
      write_tds(a, code, out);
    }
  }
  return 0;
}

// Durability is not under test; a disk flush per input would dominate the run.
extern "C" int fsync(int) { return 0; }
