// libFuzzer harness of the interchange readers: the first byte picks the
// format, the rest is the file. A reader either gives automata whose states
// and events are in range or refuses with interchange_error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "interchange/event_table.h"
#include "interchange/interchange.h"
#include "store/io_desff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const interchange_format formats[] = {interchange_format::gen, interchange_format::fsm, interchange_format::xml,
                                        interchange_format::wmod, interchange_format::cif};
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const imported_file file = read_interchange(formats[data[0] % 5], text, "fuzz");
    event_table table;
    const std::vector<uint16_t> labels = assign_labels(file.events, table);
    for (const imported_automaton& a : file.automata) {
      if (a.states > 5000) continue;
      const tds built = build_tds(a, labels);
      if (!operand_is_sound(built.states)) __builtin_trap();
    }
  } catch (const interchange_error&) {
  }
  return 0;
}
