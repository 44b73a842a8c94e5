// Convert (CE) and Display (DE): a transition diagram drawn by Graphviz dot
// and shown by a picture viewer, both outside programs started without a
// shell.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "platform/picture.h"
#include "platform/programs.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// A dialog that has gone below this row shows the title again before the
// processing note.
constexpr int last_dialog_row = 20;
// The viewers tried, in this order, on PATH.
const char* const viewers[] = {"display", "feh", "eog", "xdg-open"};

// The form's type alone picks the diagram kind, and with it the title, the usage line and the
// picture extension; the argument's value is not read.
diagram_kind diagram_of(const automaton_form<ads>&) { return diagram_kind::atg; }
diagram_kind diagram_of(const automaton_form<tds>&) { return diagram_kind::ttg; }

// "GIF" or "JPG".
std::string picture_word(diagram_kind kind) { return picture_extension(kind) + 1; }

std::string convert_title(diagram_kind kind) {
  return kind == diagram_kind::atg ? "CONVERT_ADS" : "CONVERT_TDS";
}
// The picture words are fixed text here, while picture_word derives them from picture_extension;
// the two have to agree.
std::string convert_usage(diagram_kind kind) {
  return kind == diagram_kind::atg ? "GIF = CONVERT(ADS)" : "JPG = CONVERT(TDS)";
}

// Asks for the automaton, then whether the picture gets a name of its own. Without one it takes
// the automaton's name with the picture extension.
template <class A>
bool picture_dialog(const automaton_form<A>& form, picture_request& request) {
  const diagram_kind kind = diagram_of(form);
  const std::string word = picture_word(kind);
  title_screen(convert_title(kind), convert_usage(kind));
  if (!ask_operand(request.operand, form,
                   std::string("Enter name of ") + form.kind +
                       " ...............................  "))
    return false;
  put_format("Assign new name to %s?  (y/*n)  ", request.operand.name.c_str());
  const int key = read_answer_key();
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  // Only y or Y asks for a name; any other key except Esc counts as the default no.
  if (key == 'y' || key == 'Y')
    return ask_result(request.picture, picture_extension(kind),
                      "Enter name of " + word + " ...............................  ");
  request.picture = slot_for(request.operand.name, picture_extension(kind));
  return true;
}

// How dot ended when it made no picture, under the message that says so.
void dot_end_line(int status) {
  // The status is the raw wait status, so each number may be taken out only after its matching
  // test. On Linux 9 reads as ended by signal 9, and 256 as exit status 1. Exit status 0 has its
  // own line because success without a picture would otherwise look like a contradiction.
  if (WIFSIGNALED(status))
    put_format("dot was ended by signal %d (%s).", WTERMSIG(status), strsignal(WTERMSIG(status)));
  else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    put_text("dot ended with exit status 0 but made no picture.");
  else if (WIFEXITED(status))
    put_format("dot ended with exit status %d.", WEXITSTATUS(status));
}

// Loads the automaton, describes the work in a picture_job, lets convert_to_picture do it and
// reports the outcome. A failed load returns before any job is built.
template <class A>
void run_picture(const automaton_form<A>& form, const picture_request& request) {
  const diagram_kind kind = diagram_of(form);
  // Row 20 still keeps the dialog on the screen; from row 21 on the title is drawn afresh.
  if (cursor_row() > last_dialog_row) {
    title_screen(convert_title(kind), convert_usage(kind));
    esc_hint();
  }
  start_processing();
  A automaton;
  if (!load_operand(request.operand, form, automaton)) return;
  picture_job job;
  job.automaton_name = request.operand.name;
  // The job only points at the states, so the automaton must stay alive and unchanged until
  // convert_to_picture returns.
  job.states = &automaton.states;
  job.kind = kind;
  job.directory = user_dir;
  job.picture_name = bare_name(request.picture.name);
  const std::time_t now = std::time(nullptr);
  // Fills the job's own time field, not the static buffer that localtime shares.
  localtime_r(&now, &job.when);
  const std::string picture_file = request.picture.name + picture_extension(kind);
  // The text is chosen before dot starts, while the presence of the file still tells whether an
  // older picture exists.
  explain_stop(::access(request.picture.path.c_str(), F_OK) == 0
                   ? "dot was ended; the old picture " + picture_file + " is kept."
                   : "dot was ended; no picture was made.");
  // Each number belongs to one outcome: dot_status is shown for no_picture, start_error for
  // not_started.
  int start_error = 0, dot_status = 0;
  const picture_outcome outcome = convert_to_picture(job, start_error, &dot_status);
  take_end_time();
  end_of_processing();
  message_line();
  const char* name = request.operand.name.c_str();
  switch (outcome) {
    case picture_outcome::done:
      put_format("%s.DES successfully converted to %s%s", name, request.picture.name.c_str(),
                 picture_extension(kind));
      for (int i = 0; i < 4; ++i) new_line();
      put_text("Call DE to display transition diagram.");
      break;
    case picture_outcome::no_picture:
      // This wording is the same for every run without a picture; the line from dot_end_line below
      // it tells how dot really ended.
      put_format("Out of Capability, %s.DES is too huge to convert!", name);
      new_line();
      dot_end_line(dot_status);
      break;
    case picture_outcome::no_graphviz:
      put_text("Conversion failure: Graphviz folder must be placed in workspace!");
      break;
    case picture_outcome::not_started:
      put_format("Conversion failure: dot could not be started: %s", std::strerror(start_error));
      break;
    case picture_outcome::not_written:
      put_text("Conversion failure: the dot description could not be written.");
      break;
  }
  return_prompt();
}

// The operand here is the picture itself, so it is asked for with the picture extension and no
// automaton is loaded.
template <class A>
bool display_dialog(const automaton_form<A>& form, display_request& request) {
  const std::string kind = form.kind;
  title_screen("DISPLAY " + kind, "DISPLAY(" + kind + ")");
  return ask_operand(request.picture, picture_extension(diagram_of(form)),
                     "Enter name of GIF file for display...................  ");
}

// The picture's full path: the user directory made absolute and canonical.
std::string full_path(const name_slot& picture) {
  // If realpath fails, the user directory is used as it was given. Called with a null buffer,
  // realpath allocates the result, which must be released with free.
  std::string directory = user_dir_path;
  if (char* canonical = ::realpath(user_dir_path.c_str(), nullptr)) {
    directory = canonical;
    std::free(canonical);
  }
  const std::string& path = picture.path;
  // Keeps only the file name: "user/M.GIF" has its slash at 4, so the rest starts at 5 and is
  // "M.GIF". Without a slash rfind returns npos, and npos + 1 wraps to 0, which keeps the whole
  // string.
  return directory + "/" + path.substr(path.rfind('/') + 1);
}

// The form serves only to select the template. The first viewer found on PATH is the one started;
// if it fails to start, the later ones are not tried.
template <class A>
void run_display(const automaton_form<A>&, const display_request& request) {
  const std::string picture = full_path(request.picture);
  std::string viewer;
  for (const char* candidate : viewers)
    if (viewer.empty()) viewer = find_on_path(candidate);
  int start_error = 0;
  // With no viewer nothing is started and start_error stays 0, so the messages below test for the
  // empty viewer first. The path travels as a single argument, so spaces in it do no harm.
  const pid_t pid = viewer.empty() ? -1 : start_program(viewer, {picture}, start_error);
  if (pid < 0) {
    // Said in full, so that a user without a display can open it elsewhere.
    put_text("error happened");
    new_line();
    if (viewer.empty())
      put_format("No picture viewer (display, feh, eog, xdg-open) on PATH; the picture is %s",
                 picture.c_str());
    else
      put_format("%s could not start (%s); the picture is %s", viewer.c_str(),
                 std::strerror(start_error), picture.c_str());
  }
  // The prompt has to come before end_program, or the viewer would be closed at once. After a
  // failed start pid is negative and there is nothing to end.
  return_prompt();
  if (pid > 0) end_program(pid);
}

}  // namespace

void run_picture_tds(const picture_request& request) { run_picture(tds_form, request); }
void run_picture_ads(const picture_request& request) { run_picture(ads_form, request); }
void run_display_tds(const display_request& request) { run_display(tds_form, request); }
void run_display_ads(const display_request& request) { run_display(ads_form, request); }

void convert_tds_procedure() {
  run_procedure<picture_request>([](picture_request& r) { return picture_dialog(tds_form, r); },
                                 run_picture_tds);
}
void convert_ads_procedure() {
  run_procedure<picture_request>([](picture_request& r) { return picture_dialog(ads_form, r); },
                                 run_picture_ads);
}
void display_tds_procedure() {
  run_procedure<display_request>([](display_request& r) { return display_dialog(tds_form, r); },
                                 run_display_tds);
}
void display_ads_procedure() {
  run_procedure<display_request>([](display_request& r) { return display_dialog(ads_form, r); },
                                 run_display_ads);
}
