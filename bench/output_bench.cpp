// Timing of the listings, exports and dot description on a large TDS.
//
//   output_bench [STATES] [VORK_BINARY]
//
// Builds a TDS of STATES states (default 100000; three transitions a state,
// every tenth state marked, every seventh vocal, timer data on every state)
// and times each writer in this process. Given the vork binary, it then runs
// one headless session on the same file: FE as text, PostScript and
// template, GA, GB, GC and GD, and CE with a dot that only returns, so that
// the session times the description and not Graphviz's layout.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "output/dot.h"
#include "output/export.h"
#include "output/listing.h"
#include "output/postscript.h"
#include "store/io_desff.h"
#include "store/templates.h"

namespace {

// Three transitions a state keep the files near a user's large supervisor.
constexpr uint16_t labels[] = {0, 11, 12};

tds large_tds(int32_t n) {
  tds a;
  a.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) {
    des_state& state = a.states[static_cast<std::size_t>(s)];
    if (s % 10 == 0) state.status |= marked_flag;
    if (s % 7 == 0) set_vocal_field(state, 12);
    state.has_timers = true;
    state.has_origin = true;
    state.origin = s / 2;
    state.timers = {{11, 3}, {12, 5}};
    for (int i = 0; i < 3; ++i) {
      int32_t target = static_cast<int32_t>((static_cast<int64_t>(s) * 7 + 1 + i * 13) % n);
      insert_tran(state.trans, labels[i], target);
    }
  }
  a.forcible = {11};
  return a;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void time_writer(const char* what, const std::string& path,
                 const std::function<bool(std::FILE*)>& writer) {
  const auto start = std::chrono::steady_clock::now();
  std::FILE* file = std::fopen(path.c_str(), "w");
  const bool ok = file != nullptr && writer(file);
  if (file != nullptr) std::fclose(file);
  std::printf("%-22s %7.3f s%s\n", what, seconds_since(start), ok ? "" : "  (write failed)");
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 100000;
  char scratch[] = "/tmp/vork_output_bench_XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 1;
  const std::string dir = scratch, user = dir + "/USER";
  ::mkdir(user.c_str(), 0755);

  const tds big = large_tds(n);
  std::printf("%d states, %ld transitions\n", n, count_transitions(big.states));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string out = dir + "/out";
  time_writer("text listing", out, [&](std::FILE* f) { return write_text_listing(f, "BIG", big); });
  time_writer("PostScript listing", out,
              [&](std::FILE* f) { return write_ps_listing(f, "BIG", big, now); });
  time_writer("template", out, [&](std::FILE* f) { return write_auto_template(f, "BIG", big); });
  time_writer("daVinci", out, [&](std::FILE* f) { return export_davinci(f, big.states); });
  time_writer("daVinci labelled", out,
              [&](std::FILE* f) { return export_davinci_labelled(f, big.states); });
  time_writer("GML", out, [&](std::FILE* f) { return export_gml(f, big.states); });
  time_writer("node and edge list", out,
              [&](std::FILE* f) { return export_node_edge_list(f, big.states); });
  time_writer("dot description", out, [&](std::FILE* f) {
    return write_dot_file(f, "BIG", big.states, diagram_kind::ttg, local);
  });

  if (argc > 2) {
    if (write_tds(big, 0, user + "/BIG") == 0) return 1;
    // A dot that returns at once, and the keys of the whole session.
    const std::string bin = dir + "/bin";
    ::mkdir(bin.c_str(), 0755);
    if (std::FILE* dot = std::fopen((bin + "/dot").c_str(), "w")) {
      std::fputs("#!/bin/sh\nexit 0\n", dot);
      std::fclose(dot);
    }
    ::chmod((bin + "/dot").c_str(), 0755);
    if (std::FILE* keys = std::fopen((dir + "/keys").c_str(), "w")) {
      std::fputs(" tfebig\rtbig\r\rfebig\rpbig\r\rfebig\rabig\r\r"
                 "gabig\rga\rgbbig\rgb\rgcbig\rgc\rgdbig\rgd\rcebig\r\r\rxx",
                 keys);
      std::fclose(keys);
    }
    const std::string command = "cd '" + dir + "' && cp '" + argv[2] + "' vork && PATH='" + bin +
                                "' ./vork <keys >screens 2>errors";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    std::printf("%-22s %7.3f s (status %d)\n", "headless session", seconds_since(start), status);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
