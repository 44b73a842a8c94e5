// Console backends: an ncurses terminal, headless stdin/stdout, and memory.
//
// Headless and memory share one rule for showing the model: whenever a key
// is about to be read and the screen text differs from the last one shown,
// the 25 trimmed rows and a form-feed line are written (headless) or kept
// (memory). Both decode their key bytes with decode_key.
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/console_backend.h"

#include "platform/programs.h"
#include "store/atomic_file.h"
#include "store/messages.h"

namespace {

enum class backend_kind { none, terminal, headless, memory, command };
backend_kind active = backend_kind::none;

// Screen capture shared by headless and memory.
std::string last_shown;
bool shown_any = false;

// Memory backend.
std::string memory_keys;
std::size_t memory_pos = 0;
std::vector<std::string> screens;
bool memory_as_terminal = false;

// Headless backend: stdin read unbuffered into our own buffer, so that a
// page-key sequence can be looked at before anything is consumed.
std::string input;
std::size_t input_pos = 0;
bool input_ended = false;

// Terminal backend.
bool curses_on = false;
bool too_small = false;
bool exit_hooks_set = false;
std::FILE* terminal_out = nullptr;  // the controlling terminal, when stdout is not one
// What a signal handler needs to give the terminal back without curses
// (endwin is not async-signal-safe): the mode the terminal had before curses
// took it, and the terminal's own sequences that leave curses' screen mode,
// read from terminfo while it is safe to do so.
bool terminal_saved = false;
int terminal_in_fd = -1, terminal_out_fd = -1;
struct termios saved_terminal_mode;
char reset_sequences[256];
std::size_t reset_length = 0;
const char enlarge_request[] = "Please enlarge the terminal to 80 x 25";
// Consecutive read errors after which the terminal counts as gone.
constexpr int max_read_errors = 1000;

// While curses owns the terminal, the error stream runs into a pipe: a
// message written straight to the terminal would sit over the screen where
// curses cannot see it. What arrives is written into the model, on the
// bottom row when the program next waits for a key.
int saved_stderr = -1;
int stderr_pipe = -1;
// Room for the messages of one procedure; the write end never blocks, so a
// flood beyond this is dropped rather than stalling the program.
constexpr int stderr_pipe_size = 1 << 20;

const char page_up_sequence[] = "[5~";
const char page_down_sequence[] = "[6~";

// Gives true when the model's text changed since it was last shown, and
// remembers it as shown.
bool take_changed_screen(std::string& text) {
  text = screen_text();
  if (shown_any && text == last_shown) return false;
  last_shown = text;
  shown_any = true;
  return true;
}

void write_headless_screen() {
  std::string text;
  if (!take_changed_screen(text)) return;
  text += "\f\n";
  // A reader that went away (the output closed early) ends the run like
  // any other fatal stop.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    fatal_stop("vork: standard output cannot be written\n");
}

void capture_stderr() {
  int fds[2];
  if (pipe(fds) != 0) return;
  saved_stderr = dup(STDERR_FILENO);
  if (saved_stderr < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  std::fflush(stderr);
  fcntl(fds[1], F_SETPIPE_SZ, stderr_pipe_size);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  dup2(fds[1], STDERR_FILENO);
  close(fds[1]);
  stderr_pipe = fds[0];
}

std::string take_stderr() {
  std::string text;
  if (stderr_pipe < 0) return text;
  std::fflush(stderr);
  char buffer[4096];
  ssize_t n;
  while ((n = read(stderr_pipe, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Async-signal-safe: only dup2 and close.
void release_stderr() {
  if (stderr_pipe < 0) return;
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  close(stderr_pipe);
  saved_stderr = -1;
  stderr_pipe = -1;
}

void restore_terminal() {
  if (curses_on) {
    endwin();
    curses_on = false;
  }
  release_stderr();
}

void add_reset_sequence(const char* capability) {
  char* text = tigetstr(const_cast<char*>(capability));
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  std::size_t length = std::strlen(text);
  if (reset_length + length >= sizeof reset_sequences) return;
  std::memcpy(reset_sequences + reset_length, text, length);
  reset_length += length;
}

// Called once curses has the terminal: what the signal handler will need.
void save_terminal_reset(int in_fd, int out_fd) {
  reset_length = 0;
  for (const char* capability : {"sgr0", "cnorm", "rmkx", "rmcup"}) add_reset_sequence(capability);
  terminal_in_fd = in_fd;
  terminal_out_fd = out_fd;
}

// Async-signal-safe: tcsetattr and write only.
void reset_terminal_from_signal() {
  if (!curses_on) return;
  if (reset_length > 0) {
    ssize_t ignored = write(terminal_out_fd, reset_sequences, reset_length);
    (void)ignored;
  }
  if (terminal_saved) tcsetattr(terminal_in_fd, TCSANOW, &saved_terminal_mode);
}

void on_exit_signal(int sig) {
  // dot first, so that nothing writes the temporaries once they are gone.
  end_running_program_from_signal();
  remove_open_temporary();  // a half-written result never stays behind
  reset_terminal_from_signal();
  release_stderr();
  signal(sig, SIG_DFL);
  raise(sig);
}

void set_exit_hooks() {
  if (exit_hooks_set) return;
  exit_hooks_set = true;
  std::atexit(restore_terminal);
  struct sigaction action {};
  action.sa_handler = on_exit_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
}

void reset_capture() {
  last_shown.clear();
  shown_any = false;
}

// Windows-style attribute (blue, green, red bits; bit 3 bright; high nibble
// background) as curses attributes. The default grey on black is plain.
chtype curses_attr(uint8_t attr) {
  if (attr == default_attr) return A_NORMAL;
  auto curses_color = [](int w) { return ((w & 1) << 2) | (w & 2) | ((w & 4) >> 2); };
  chtype bright = (attr & 8) ? A_BOLD : A_NORMAL;
  if (!has_colors()) return ((attr >> 4) != 0 ? A_REVERSE : A_NORMAL) | bright;
  int fg = curses_color(attr & 7), bg = curses_color((attr >> 4) & 7);
  int pair = 1 + fg + 8 * bg;
  if (pair >= COLOR_PAIRS) return A_REVERSE | bright;
  init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
  return COLOR_PAIR(pair) | bright;
}

// Messages of the file layer not yet shown (headless and in memory; under
// curses they arrive through the error-stream pipe).
std::string pending_messages;

void keep_message(const std::string& text) {
  if (pending_messages.size() < static_cast<std::size_t>(stderr_pipe_size)) pending_messages += text;
}

// Shown on the bottom row, which no dialogue uses, until the screen is next
// cleared: the text of the latest messages, joined into one line. So a
// message stays readable on the screen that follows it, until the next key.
void show_stderr_text() {
  std::string text = take_stderr() + pending_messages;
  pending_messages.clear();
  if (text.empty()) return;
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += "  ";
    } else {
      line += shown_char(c);
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.size() > static_cast<std::size_t>(screen_cols))
    line = line.substr(line.size() - screen_cols);
  const int row = screen_rows - 1;
  for (int c = 0; c < screen_cols; ++c) {
    screen.chars[row][c] = c < static_cast<int>(line.size()) ? line[c] : ' ';
    screen.attrs[row][c] = default_attr;
  }
  screen.dirty_rows |= 1u << row;
}

// The request to enlarge, broken between words to fit however narrow the
// terminal is.
void put_wrapped(const std::string& text) {
  const std::size_t width = COLS > 0 ? static_cast<std::size_t>(COLS) : 1;
  std::size_t start = 0;
  int row = 0;
  while (start < text.size() && row < LINES) {
    std::size_t end = std::min(text.size(), start + width);
    if (end < text.size()) {
      std::size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > start) end = blank;
    }
    mvaddnstr(row++, 0, text.c_str() + start, static_cast<int>(end - start));
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
}

void draw_terminal() {
  if (LINES < screen_rows || COLS < screen_cols) {
    if (!too_small) {
      too_small = true;
      erase();
      put_wrapped(enlarge_request);
      refresh();
    }
    return;
  }
  if (too_small) {
    too_small = false;
    clear();
    screen.dirty_rows = all_rows_dirty;
  }
  chtype line[screen_cols];
  for (int r = 0; r < screen_rows; ++r) {
    if (!(screen.dirty_rows & (1u << r))) continue;
    for (int c = 0; c < screen_cols; ++c) {
      unsigned char ch = static_cast<unsigned char>(screen.chars[r][c]);
      if (ch < 32 || ch > 126) ch = '?';  // control and non-ASCII bytes would break the grid
      line[c] = ch | curses_attr(screen.attrs[r][c]);
    }
    mvaddchnstr(r, 0, line, screen_cols);
  }
  screen.dirty_rows = 0;
  move(screen.row, screen.column);
  refresh();
}

int terminal_key() {
  show_stderr_text();
  draw_terminal();
  int errors = 0;
  for (;;) {
    int ch = getch();
    if (ch == KEY_RESIZE) {
      clear();
      screen.dirty_rows = all_rows_dirty;
      too_small = false;
      draw_terminal();
      continue;
    }
    if (ch == ERR) {
      if (++errors > max_read_errors) fatal_stop("vork: terminal input lost\n");
      continue;
    }
    errors = 0;
    if (too_small) continue;
    switch (ch) {
      case KEY_PPAGE:
        return 'U';
      case KEY_NPAGE:
        return 'D';
      case KEY_BACKSPACE:
      case 127:
      case 8:
        return key_backspace;
      case KEY_ENTER:
      case 10:
      case 13:
        return key_enter;
    }
    if (ch >= KEY_MIN) return 0;
    return ch & 0xff;
  }
}

[[noreturn]] void headless_input_ended() {
  std::fputs("vork: end of input\n", stderr);
  std::exit(2);
}

// True when stdin has a byte (or end of file) ready without waiting.
bool input_ready() {
  pollfd p{0, POLLIN, 0};
  int n;
  do n = poll(&p, 1, 0);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

void read_more_input() {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n > 0) {
      input.append(buffer, n);
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    input_ended = true;
    return;
  }
}

int headless_key() {
  show_stderr_text();
  write_headless_screen();
  for (;;) {
    if (input_pos < input.size()) {
      int key = decode_key(input, input_pos, input_ended);
      if (key >= 0) {
        if (input_pos == input.size()) {
          input.clear();
          input_pos = 0;
        }
        return key;
      }
      // An Esc that may begin a page sequence: look for more only if it is
      // already there; otherwise it is a plain Esc.
      if (!input_ready()) return decode_key(input, input_pos, true);
    } else if (input_ended) {
      headless_input_ended();
    }
    read_more_input();
  }
}

int command_waits = 0;

int command_key() {
  std::string text;
  if (take_changed_screen(text)) screens.push_back(text);
  if (++command_waits > most_command_waits) throw console_end_of_input{};
  return key_enter;
}

int memory_key() {
  show_stderr_text();
  std::string text;
  if (take_changed_screen(text)) screens.push_back(text);
  if (memory_pos >= memory_keys.size()) throw console_end_of_input{};
  return decode_key(memory_keys, memory_pos, true);
}

}  // namespace

int decode_key(const std::string& bytes, std::size_t& pos, bool complete) {
  unsigned char byte = static_cast<unsigned char>(bytes[pos]);
  if (byte == key_esc) {
    std::string rest = bytes.substr(pos + 1, 3);
    if (rest == page_up_sequence || rest == page_down_sequence) {
      pos += 4;
      return rest == page_up_sequence ? 'U' : 'D';
    }
    bool may_continue = rest.size() < 3 && (std::string(page_up_sequence).starts_with(rest) ||
                                            std::string(page_down_sequence).starts_with(rest));
    if (!complete && may_continue) return -1;
    ++pos;
    return key_esc;
  }
  ++pos;
  if (byte == '\r' || byte == '\n') return key_enter;
  if (byte == 127 || byte == 8) return key_backspace;
  return byte;
}

void show_screen() {
  if (active == backend_kind::terminal && curses_on) draw_terminal();
}

int wait_key() {
  switch (active) {
    case backend_kind::terminal:
      return terminal_key();
    case backend_kind::headless:
      return headless_key();
    case backend_kind::memory:
      return memory_key();
    case backend_kind::command:
      return command_key();
    case backend_kind::none:
      break;
  }
  throw console_end_of_input{};
}

void sound_bell() {
  if (active == backend_kind::terminal && curses_on) beep();
}

void start_terminal_console() {
  stop_console();
  reset_screen_model();
  set_exit_hooks();
  // With standard output piped away the screen still belongs on the
  // terminal the keys come from: curses would otherwise size and draw it
  // into the pipe, and leave the keyboard's terminal raw.
  std::FILE* out = stdout;
  if (!isatty(STDOUT_FILENO)) {
    if (terminal_out == nullptr) terminal_out = std::fopen("/dev/tty", "w");
    if (terminal_out == nullptr)
      fatal_stop("vork: standard output is not a terminal and the controlling terminal cannot "
                 "be opened\n");
    out = terminal_out;
  }
  terminal_saved = tcgetattr(STDIN_FILENO, &saved_terminal_mode) == 0;
  if (newterm(nullptr, out, stdin) == nullptr) fatal_stop("vork: cannot open the terminal\n");
  save_terminal_reset(STDIN_FILENO, fileno(out));
  curses_on = true;
  set_escdelay(0);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  if (has_colors()) start_color();
  capture_stderr();
  too_small = false;
  active = backend_kind::terminal;
  draw_terminal();
}

void start_headless_console() {
  stop_console();
  reset_screen_model();
  reset_capture();
  input.clear();
  input_pos = 0;
  input_ended = false;
  pending_messages.clear();
  set_message_listener(keep_message);
  set_exit_hooks();
  signal(SIGPIPE, SIG_IGN);  // a closed output shows as a failed write
  active = backend_kind::headless;
}

void start_memory_console(const std::string& keys) {
  stop_console();
  reset_screen_model();
  reset_capture();
  memory_keys = keys;
  memory_pos = 0;
  memory_as_terminal = false;
  screens.clear();
  pending_messages.clear();
  set_message_listener(keep_message);
  active = backend_kind::memory;
}

void start_command_console() {
  stop_console();
  reset_screen_model();
  reset_capture();
  screens.clear();
  command_waits = 0;
  active = backend_kind::command;
}

const std::vector<std::string>& memory_screens() { return screens; }

void memory_console_as_terminal(bool on) { memory_as_terminal = on; }

int poll_key() {
  switch (active) {
    case backend_kind::terminal: {
      if (!curses_on) return -1;
      nodelay(stdscr, TRUE);
      const int ch = getch();
      nodelay(stdscr, FALSE);
      if (ch == ERR) return -1;
      return ch == 27 ? key_esc : (ch >= KEY_MIN ? 0 : ch & 0xff);
    }
    case backend_kind::memory:
      if (!memory_as_terminal || memory_pos >= memory_keys.size()) return -1;
      return decode_key(memory_keys, memory_pos, true);
    case backend_kind::headless:
    case backend_kind::command:
    case backend_kind::none:
      break;
  }
  return -1;
}

void stop_console() {
  if (active == backend_kind::headless) std::fflush(stdout);
  // Messages not yet shown go to the real error stream once curses is gone.
  std::string pending = (active == backend_kind::terminal) ? take_stderr() : std::string();
  restore_terminal();
  if (!pending.empty()) std::fputs(pending.c_str(), stderr);
  set_message_listener(nullptr);
  pending_messages.clear();
  active = backend_kind::none;
}

void fatal_stop(const char* message) {
  stop_console();
  std::fputs(message, stderr);
  std::exit(1);
}
