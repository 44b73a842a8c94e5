// Fuzz harness: the ATS/AAS template reader in both modes and the generated
// template of a successful parse, which must read back to the same automaton.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "store/templates.h"

static std::string dir;

static void clean_up() {
  unlink((dir + "/in.ATS").c_str());
  unlink((dir + "/out.ATS").c_str());
  rmdir(dir.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/dev/shm/fztwork.XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  dir = tmpl;
  std::atexit(clean_up);
  return 0;
}

static bool same(const state_array& a, const state_array& b) {
  if (a.size() != b.size()) return false;
  // Status bits 1 and 2 (mask 6) are ignored; the sizes were compared first, so b[k] exists.
  for (size_t k = 0; k < a.size(); ++k)
    if ((a[k].status & ~6) != (b[k].status & ~6) || a[k].trans != b[k].trans) return false;
  return true;
}

template <class A>
static void check(const std::string& path, const std::string& out) {
  for (template_mode mode : {template_mode::collecting, template_mode::first_error}) {
    A a;
    auto errors = parse_template(path, mode, a);
    if (mode == template_mode::first_error && errors.size() > 1) std::abort();
    // The text is thrown away; the call puts the message formatter through each error the parser
    // can return here.
    for (const template_error& e : errors) (void)template_error_text(template_kind::ats, e);
    if (!errors.empty()) continue;
    FILE* f = std::fopen(out.c_str(), "w");
    if (!f) std::abort();
    if (!write_auto_template(f, "NAME", a)) std::abort();
    // Closing flushes the buffered template, so the parse below sees the whole file.
    std::fclose(f);
    A b;
    auto again = parse_template(out, mode, b);
    if (!again.empty()) std::abort();
    if (!same(a.states, b.states)) std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = dir + "/in.ATS", out = dir + "/out.ATS";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  check<tds>(path, out);
  check<ads>(path, out);
  return 0;
}
