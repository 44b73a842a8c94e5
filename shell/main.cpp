// Entry point: console, start-up configuration, splash screen, main menu.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>

#include "cli/cli.h"
#include "shell/console.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "store/model.h"

// Caps the address space at the memory the machine can give, so that an
// allocation too large for it fails with std::bad_alloc (reported by the frame)
// instead of the process being killed later. AddressSanitizer reserves far
// more address space than it uses, so its builds go without the cap.
static void limit_address_space() {
#if !defined(__SANITIZE_ADDRESS__)
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  rlim_t wanted = static_cast<rlim_t>(memory_total());
  if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_AS, &limit);
#endif
}

int main(int argc, char** argv) {
  limit_address_space();
  // A result past the file-size limit fails its write (EFBIG) and is
  // reported like a full disk, instead of the signal ending the session with
  // a temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
  // With arguments, the command line: no screen, no key, vork.ini only read.
  if (argc > 1) return cli_main(argc, argv);
  if (isatty(STDIN_FILENO)) {
    start_terminal_console();
  } else {
    start_headless_console();
  }
  try {
    config_path = config_file_path(current_directory());
    load_configuration(config_path, current_directory());
    show_splash();
    main_loop();
  } catch (const console_end_of_input&) {
    stop_console();
    std::fputs("vork: end of input\n", stderr);
    return 2;
  }
  stop_console();
  return 0;
}
