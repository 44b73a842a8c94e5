// FILE(TDS), FILE(ADS) and FILE(DAT): an automaton or control data copied
// into a listing a person reads or prints (text, PostScript) or, for an
// automaton, into its template.
#include <ctime>
#include <type_traits>

#include "output/listing.h"
#include "output/postscript.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"
#include "shell/requests.h"
#include "store/atomic_file.h"
#include "store/templates.h"

namespace {

// Knows text and PostScript only, so a template request would come out as .PDS or .PDT; run_file
// takes the template's extension from the form instead. The dialogs spell these four extensions
// out themselves, so a change here must be made there too.
const char* listing_extension(listing_format format, bool control_data) {
  if (format == listing_format::postscript) return control_data ? ".PST" : ".PSS";
  return control_data ? ".PDT" : ".PDS";
}

// Fills the request in the order operand, format, result name, and returns false as soon as a step
// ends the dialog. A file of control data is turned away before the format question; run_file
// tests the loaded contents again.
template <class A>
bool file_dialog(const automaton_form<A>& form, listing_request& request) {
  const std::string kind = form.kind, word = form.template_word;
  title_screen("FILE", "FILE(" + kind + ")");
  if (!ask_operand(request.operand, form, "Enter name of " + kind + " ....  ")) return false;
  if (file_kind_of(request.operand) == file_kind::control_data) {
    refuse_file_kind({"This is a DAT file.", "Use file DAT command."});
    return false;
  }
  put_text("File as " + word + " (." + word +
           ") or ASCII Text (.PDS) or Postscript (.PSS)?  (*A/T/P) ");
  const int key = read_answer_key();
  // Esc has to be tested before the formats, because a key that matches nothing below falls
  // through to the template.
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  if (key == 'P' || key == 'p') {
    request.format = listing_format::postscript;
    return ask_result(request.result, ".PSS", "Enter the Postcript file name ....  ");
  }
  if (key == 'T' || key == 't') {
    request.format = listing_format::text;
    return ask_result(request.result, ".PDS", "Enter ASCII text file name ....  ");
  }
  // The starred default: Enter, A and every other unmatched key end up here.
  request.format = listing_format::template_text;
  return ask_result(request.result, form.template_extension,
                    "Enter the " + word + " file name ....  ");
}

// Control data has no template form, so only two formats are offered and a key other than Esc or P
// means text. The kind test is the reverse of the one in file_dialog.
bool file_dat_dialog(listing_request& request) {
  title_screen("FILE", "FILE(DAT)");
  if (!ask_operand(request.operand, dat_form, "Enter name of DAT ....  ")) return false;
  if (file_kind_of(request.operand) == file_kind::automaton) {
    refuse_file_kind({"This is a TDS file.", "Use file TDS command."});
    return false;
  }
  put_text("File as ASCII text (.PDT) or Postscript (.PST)?  (*A/P) ");
  const int key = read_answer_key();
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  if (key == 'P' || key == 'p') {
    request.format = listing_format::postscript;
    return ask_result(request.result, ".PST", "Enter the Postcript file name ....  ");
  }
  request.format = listing_format::text;
  return ask_result(request.result, ".PDT", "Enter ASCII text file name ....  ");
}

// The listing of the automaton in the request's format.
template <class A>
bool write_listing(std::FILE* file, const listing_request& request, const A& automaton) {
  const std::string& name = request.operand.name;
  // Only the PostScript writer takes the current time. The result goes back through the callback
  // in run_file, where false leads to listing_not_written.
  switch (request.format) {
    case listing_format::text: return write_text_listing(file, name, automaton);
    case listing_format::postscript:
      return write_ps_listing(file, name, automaton, std::time(nullptr));
    default: return write_auto_template(file, name, automaton);
  }
}

// A listing that could not be written says why, and that nothing was.
void listing_not_written(const listing_request& request) {
  current_run().cancelled = 1;
  not_written(file_name_of(request.result));
  return_prompt();
}

// Both from and to are extensions put straight after the names, dot included: operand M and result
// L with ".DAT" and ".PDT" give "M.DAT has been copied to L.PDT".
void copied_note(const listing_request& request, const char* from, const char* to) {
  put_format("%s%s has been copied to %s%s", request.operand.name.c_str(), from,
             request.result.name.c_str(), to);
  return_prompt();
}

template <class A>
void run_file(const automaton_form<A>& form, const listing_request& request) {
  start_processing();
  A automaton;
  if (!read_operand(request.operand, form, automaton)) return;
  // An initial state of -1 marks control data, so this catches a DAT file by its contents before
  // the result is opened for writing. run_file_dat makes the opposite test.
  if (automaton.initial == -1) {
    processing_refusal({"This is a DAT file.", "Use file DAT command."});
    return;
  }
  const bool written = write_file_atomically(request.result.path, [&](std::FILE* file) {
    return write_listing(file, request, automaton);
  });
  end_of_processing();
  if (!written) {
    listing_not_written(request);
    return;
  }
  message_line();
  // The test is made at compile time, so has_timer_section is never instantiated for an ads.
  if constexpr (std::is_same_v<A, tds>) {
    if (request.format == listing_format::text && !has_timer_section(automaton)) {
      put_text("No timer and state information available !");
      new_line();
      new_line();
    }
  }
  copied_note(request, form.extension,
              request.format == listing_format::template_text
                  ? form.template_extension
                  : listing_extension(request.format, false));
}

}  // namespace

void run_file_tds(const listing_request& request) { run_file(tds_form, request); }
void run_file_ads(const listing_request& request) { run_file(ads_form, request); }

// Control data is read into a tds as well, and only its initial state of -1 tells it from an
// automaton.
void run_file_dat(const listing_request& request) {
  start_processing();
  tds control;
  if (!read_operand(request.operand, dat_form, control)) return;
  if (control.initial != -1) {
    processing_refusal({"This is a TDS file.", "Use file TDS command."});
    return;
  }
  // Whatever is not PostScript is written as text, and listing_extension makes the same choice for
  // the note, so the extension named matches the format written.
  const bool postscript = request.format == listing_format::postscript;
  const std::string& name = request.operand.name;
  const bool written = write_file_atomically(request.result.path, [&](std::FILE* file) {
    return postscript ? write_dat_ps_listing(file, name, control, std::time(nullptr))
                      : write_dat_text_listing(file, name, control);
  });
  end_of_processing();
  if (!written) {
    listing_not_written(request);
    return;
  }
  message_line();
  copied_note(request, ".DAT", listing_extension(request.format, true));
}

// The lambda fixes the form, as the dialog is handed nothing but the request.
void file_tds_procedure() {
  run_procedure<listing_request>([](listing_request& r) { return file_dialog(tds_form, r); },
                                 run_file_tds);
}
void file_ads_procedure() {
  run_procedure<listing_request>([](listing_request& r) { return file_dialog(ads_form, r); },
                                 run_file_ads);
}
void file_dat_procedure() { run_procedure<listing_request>(file_dat_dialog, run_file_dat); }
