// Timing of import and export in every interchange format on a large TDS.
//
//   interchange_bench [STATES] [TRANSITIONS_PER_STATE] [.EXT]
//
// Builds a TDS of STATES states (default 1000000) with TRANSITIONS_PER_STATE
// transitions each (default 5) over twenty events, every third state marked,
// and for each format times the export (text made and written to a file in
// /tmp) and the import (file read, parsed, labelled, TDS built), checking
// that the import gives the TDS back.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interchange/event_table.h"
#include "interchange/interchange.h"

namespace {

tds large_tds(int32_t n, int per_state) {
  tds a;
  a.states.resize(static_cast<std::size_t>(n));
  uint64_t seed = 12345;
  for (int32_t s = 0; s < n; ++s) {
    des_state& state = a.states[static_cast<std::size_t>(s)];
    if (s % 3 == 0) state.status = marked_flag;
    for (int k = 0; k < per_state; ++k) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const uint16_t label = static_cast<uint16_t>(11 + (seed >> 33) % 20);
      const int32_t target = static_cast<int32_t>((seed >> 13) % static_cast<uint64_t>(n));
      insert_tran(state.trans, label, target);
    }
  }
  return a;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool same(const tds& a, const tds& b) {
  if (a.states.size() != b.states.size()) return false;
  for (std::size_t s = 0; s < a.states.size(); ++s) {
    if (a.states[s].status != b.states[s].status || a.states[s].trans.size() != b.states[s].trans.size()) return false;
    for (std::size_t k = 0; k < a.states[s].trans.size(); ++k)
      if (!(a.states[s].trans[k] == b.states[s].trans[k])) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int per_state = argc > 2 ? std::atoi(argv[2]) : 5;
  const tds automaton = large_tds(n, per_state);
  std::printf("%d states, %ld transitions\n", n, count_transitions(automaton.states));
  const struct {
    interchange_format format;
    const char* extension;
  } formats[] = {{interchange_format::gen, ".gen"}, {interchange_format::fsm, ".fsm"},
                 {interchange_format::xml, ".xml"}, {interchange_format::wmod, ".wmod"},
                 {interchange_format::cif, ".cif"}};
  int failures = 0;
  for (const auto& f : formats) {
    if (argc > 3 && std::string(argv[3]) != f.extension) continue;
    const std::string path = "/tmp/interchange_bench_" + std::to_string(getpid()) + f.extension;
    auto start = std::chrono::steady_clock::now();
    event_table table;
    std::vector<std::string> dropped;
    const std::string text = write_interchange(f.format, {{"BIG", &automaton}}, export_names(table, used_labels(automaton)),
                                               export_options{"plant", "big"}, dropped);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    const double exported = seconds_since(start);

    start = std::chrono::steady_clock::now();
    std::string read, why;
    load_interchange_file(path, read, why);
    imported_file file = read_interchange(f.format, read, "big");
    const std::vector<uint16_t> labels = assign_labels(file.events, table);
    const tds back = build_tds(file.automata.at(0), labels);
    const double imported = seconds_since(start);
    const bool ok = same(back, automaton);
    failures += ok ? 0 : 1;
    std::printf("%-5s %8.1f MB  export %6.2f s  import %6.2f s  %s\n", f.extension, text.size() / 1e6, exported,
                imported, ok ? "same TDS" : "DIFFERENT TDS");
    std::remove(path.c_str());
  }
  return failures == 0 ? 0 : 1;
}
