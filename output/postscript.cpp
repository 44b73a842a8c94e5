// PostScript listings of automata and control data, and their prolog.
#include "output/postscript.h"

#include <cstdarg>

#include "output/listing.h"
#include "store/invariants.h"

namespace {

// Page parameters, printed into the prolog.
struct page_parameters {
  // These switches are written as PostScript booleans and are tested by the prolog's own
  // procedures, so the C++ side lays out body lines the same way whatever their values.
  bool landscape = false;
  bool twinpage = false;
  bool doubleside = false;
  double sheetheight = 11;   // inches
  double sheetwidth = 8.5;   // inches
  double page_margin = 1.2;  // inches
  // On a double-sided sheet the prolog leaves this out of the left margin of the back side, but
  // the page width is reduced by it on both sides.
  double bind_margin = 0.3;  // inches, added to the left margin
  double col_margin = 0.2;   // inches between twin pages
  bool noborder = false;
  double headersize = 0.22;  // inches
  double bodyfontwidth = 7.10234;   // points: Courier 80 columns across the body
  // At this pitch 66 lines take about 527 points. The page is (11 - 2 * 1.2) * 72 = 619.2 points
  // high, of which the header takes 15.84, so all the lines fit. A change to the margins, the
  // pitch or the line count must keep this so.
  double bodyfontheight = 7.98953;  // points: the line pitch of 66 lines
  int columns = 80;
  // Also the limit at which ps_body::line breaks the page. The prolog never breaks a page by
  // itself.
  int lines = 66;
};
// The prolog and the page breaks both read this one object, so the geometry and the line count
// can't drift apart.
constexpr page_parameters page;

// Everything after the parameters and the date: fonts, geometry and the
// procedures the body and the trailer call. Pages and sheets keep their
// graphics state with gsave and grestore, not save and restore, so that the
// page and sheet counters survive the end of a page.
const char prolog_body[] = R"(/inch { 72 mul } def
/pstr 16 string def
% fonts
/filenamefont /Helvetica-Bold findfont 12 scalefont def
/datefont /Helvetica findfont 9.6 scalefont def
/bodymatrix [bodyfontwidth 0 0 bodyfontheight 0 0] def
/bodyfont /Courier findfont bodymatrix makefont def
/bodyfontbold /Courier-Bold findfont bodymatrix makefont def
/bodyfontitalic /Courier-Oblique findfont bodymatrix makefont def
/bodyfontbolditalic /Courier-BoldOblique findfont bodymatrix makefont def
/Normal { bodyfont setfont } def
/Bold { bodyfontbold setfont } def
/Italic { bodyfontitalic setfont } def
/BoldItalic { bodyfontbolditalic setfont } def
% geometry of a logical page, in points from its lower left corner
/sheetw landscape { sheetheight } { sheetwidth } ifelse inch def
/sheeth landscape { sheetwidth } { sheetheight } ifelse inch def
/pagewidth sheetw page_margin 2 mul inch sub bind_margin inch sub
  twinpage { col_margin inch sub 2 div } if def
/pageheight sheeth page_margin 2 mul inch sub def
/headerheight headersize inch def
/headerbase pageheight headerheight sub 4 add def
/leftedge bodyfontwidth 0.5 mul def
/firstline pageheight headerheight sub bodyfontheight 1.1 mul sub def
% body lines
/N { leftedge y moveto show /y y bodyfontheight sub def } bind def
/n { /y y bodyfontheight sub def } bind def
/s { show } bind def
/b { Bold show Normal } bind def
/c { dup stringwidth pop pagewidth exch sub 2 div y moveto show /y y bodyfontheight sub def } bind def
/B { Bold N Normal } bind def
/I { Italic N Normal } bind def
/BI { BoldItalic N Normal } bind def
/underline { currentpoint exch pop 2 sub leftedge exch moveto
  stringwidth pop 0 rlineto 0.5 setlinewidth stroke } bind def
/U { dup leftedge y moveto show underline /y y bodyfontheight sub def } bind def
/BU { Bold U Normal } bind def
% pages and sheets
/startdoc { /sheetside 0 def /pageside 0 def /offset 0 def /sheet 1 def } def
/newfile {
  /filename exch def
  /fnfont filenamefont def
  filenamefont setfont
  filename stringwidth pop pagewidth 0.5 mul gt
    { /fnfont filenamefont pagewidth 0.5 mul filename stringwidth pop div scalefont def } if
  /pagenum 1 def
} def
/printborder {
  0.3 setlinewidth newpath
  0 0 moveto pagewidth 0 rlineto 0 pageheight rlineto pagewidth neg 0 rlineto closepath stroke
  0 pageheight headerheight sub moveto pagewidth 0 rlineto stroke
} def
/printpage {
  datefont setfont
  (Page ) stringwidth pop pagenum pstr cvs stringwidth pop add
  pagewidth 4 sub exch sub headerbase moveto
  (Page ) show pagenum pstr cvs show
} def
/printheader {
  datefont setfont 4 headerbase moveto date show
  printpage
  fnfont setfont
  pagewidth filename stringwidth pop sub 2 div headerbase moveto filename show
} def
/sheetnumber { /sheet sheet 1 add def doubleside { /sheetside 1 sheetside sub def } if } def
/startpage {
  pageside 0 eq { gsave landscape { 90 rotate 0 sheetwidth inch neg translate } if } if
  gsave
  page_margin inch doubleside sheetside 1 eq and not { bind_margin inch add } if
  pageside 1 eq { pagewidth add col_margin inch add } if
  page_margin inch translate
  noborder not { printborder } if
  printheader
  Normal
  /y firstline def
} def
/endpage {
  grestore
  /pagenum pagenum 1 add def
  twinpage pageside 0 eq and
    { /pageside 1 def }
    { grestore showpage /pageside 0 def sheetnumber } ifelse
} def
/cleanup {
  pageside 1 eq { grestore showpage sheetnumber } if
  /pageside 0 def
} def
%%EndProlog
/docsave save def
startdoc
)";

const char* bool_text(bool value) { return value ? "true" : "false"; }

// The body: strings shown line by line, with a page break before a line
// that would be the 67th of its page.
struct ps_body {
  // Borrowed from the caller, which closes it.
  std::FILE* file;
  // Body lines already on the current page. It starts at 0 because start_listing opens the first
  // page itself.
  int lines = 0;

  // For page control and other text that takes no body line; it leaves the line count alone. The
  // text is not a format, so the two percent signs of %%Trailer reach the file as two.
  void raw(const char* text) { std::fputs(text, file); }
  // The text must be PostScript that moves down exactly one line, or the count no longer matches
  // the page. Breaking before a line and not after the 66th means that a listing of exactly 66
  // lines gets no blank page at the end.
  void line(const std::string& text) {
    if (lines == page.lines) {
      raw("endpage\nstartpage\n");
      lines = 0;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    ++lines;
  }
  // The content goes between the parentheses unchanged, so a caller must pass names through
  // ps_escape first. The fixed texts and the number rows hold no parenthesis or backslash and need
  // no escaping.
  void shown(const std::string& content) {
    std::string text;
    text.reserve(content.size() + 4);
    text += '(';
    text += content;
    text += ")N\n";
    line(text);
  }
  // Uses up a line of the page like any other, so it can bring on a page break too.
  void empty() { line("n\n"); }
};

// Entries laid out so many to a line: the first line opens with `head`,
// each later one with `continuation`.
struct entry_rows {
  explicit entry_rows(ps_body& target) : body(target) {}
  // A reference: the rows feed the same page count as the lines written around them.
  ps_body& body;
  std::string current;
  // Tells a started row from none, even when the started row is still empty. Callers test it after
  // their loop to see whether a last row is waiting.
  bool open = false;
  void start(const std::string& head) {
    current = head;
    open = true;
  }
  void add(const char* text) {
    // Rows without a heading open themselves on their first entry, so no empty row is left behind
    // when the entries end on a full line.
    if (!open) start("");
    current += text;
  }
  void end_line() {
    body.shown(current);
    current.clear();
    open = false;
  }
};

// The prolog must come first, since it defines the procedures called here and its startdoc sets
// the page side that cleanup tests. newfile sets the file name and page number, which startpage
// prints in the header, so it has to precede startpage.
void start_listing(ps_body& body, const std::string& name, std::time_t when) {
  write_ps_prolog(body.file, when);
  body.raw("cleanup\n");
  std::fprintf(body.file, "(%s) newfile\n", ps_escape(name).c_str());
  // cleanup and endpage can advance the sheet number; this sets it back for the new file.
  body.raw("/sheet 1 def\n\n\n\n");
  body.raw("startpage\n");
}

bool end_listing(ps_body& body) {
  // endpage closes the page left open by the last startpage, and cleanup then prints a twin sheet
  // with only its first half filled. The restore undoes the save made at the end of the prolog,
  // and end takes VORKdict off the dictionary stack, so the order matters.
  body.raw("endpage\n\n%%Trailer\ncleanup\ndocsave restore end\n");
  // The error flag of a stream stays set, so this one test covers the prolog and each body line
  // written before it.
  return std::ferror(body.file) == 0;
}

// Declared apart from the definition because GCC does not accept the attribute after the parameter
// list of a definition.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* format, ...) {
  // Longer results are cut to 255 characters. Names are joined on outside this function, so their
  // length is not limited by it.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The name is escaped on its own before the rest is added; the rest holds only fixed text and
// numbers.
void write_head(ps_body& body, const std::string& name, const state_array& states) {
  const long n = static_cast<long>(states.size());
  std::string text = ps_escape(name) + format("    # states: %ld", n);
  if (n <= 0)
    text += "    state set: empty     initial state: none";
  else
    text += format("    state set: 0 ... %ld    initial state: %d", n - 1, 0);
  body.shown(text);
  body.empty();
}

// Marker states and forcible labels: seven to a line, and after the seventh
// the continuation opens even when nothing follows.
template <class List>
void write_label_rows(ps_body& body, const std::string& head, const char* entry_format,
                      const std::string& continuation, const List& items) {
  entry_rows rows(body);
  rows.start(head);
  int count = 0;
  char text[32];
  for (auto item : items) {
    // The cast to long is what makes the %ld in entry_format right for either kind of list; the
    // compiler can't check a format passed in as a parameter.
    std::snprintf(text, sizeof text, entry_format, static_cast<long>(item));
    rows.add(text);
    if (++count % 7 == 0) {
      rows.end_line();
      rows.start(continuation);
    }
  }
  // Always shows one more row: the partly filled one, or a bare continuation after exactly seven
  // or fourteen items.
  rows.end_line();
}

void write_markers(ps_body& body, const state_array& states) {
  state_list marked;
  for (std::size_t s = 0; s < states.size(); ++s)
    if (is_marked(states[s])) marked.push_back(static_cast<int32_t>(s));
  if (marked.empty()) {
    // Goes through line() because this string has a blank before N, which shown() would not write;
    // it still counts as one body line.
    body.line("(marker states: none) N\n");
    body.empty();
    return;
  }
  // The 21 blanks equal the width of the heading, so the numbers of later rows stand under those
  // of the first.
  write_label_rows(body, "marker states:       ", "%7ld ", std::string(21, ' '), marked);
}

void write_vocal(ps_body& body, const state_array& states) {
  body.empty();
  if (count_vocal_states(states) == 0) {
    body.shown("vocal states: none");
    body.empty();
    return;
  }
  body.shown("vocal states:       ");
  const long n = static_cast<long>(states.size());
  // The state field grows while the blanks after the bracket shrink, so an entry stays 15
  // characters wide. With 250000 states the six-digit form is used for each entry, the small state
  // numbers included, and the columns stay aligned.
  const char* entry_format = n > 999999 ? "[%7ld,%4u] " : n > 99999 ? "[%6ld,%4u]  " : "[%5ld,%4u]   ";
  entry_rows rows(body);
  int count = 0;
  char text[48];
  for (std::size_t s = 0; s < states.size(); ++s) {
    if (!is_vocal(states[s])) continue;
    std::snprintf(text, sizeof text, entry_format, static_cast<long>(s), vocal_field(states[s]));
    rows.add(text);
    if (++count % 5 == 0) rows.end_line();
  }
  // A partly filled row is shown here. If the pairs ended on a full row, an empty line follows
  // instead, just as the text listing's last line end gives a blank line there.
  if (rows.open)
    rows.end_line();
  else
    body.empty();
}

void write_forcible(ps_body& body, const event_list& forcible) {
  body.empty();
  if (forcible.empty()) {
    body.shown("forcible events: none");
    body.empty();
    return;
  }
  write_label_rows(body, "forcible events:       ", "%5ld   ", std::string(20, ' '), forcible);
}

void write_bounds(ps_body& body, const time_bound_list& bounds) {
  // No bounds, no section: not even the empty line before the heading is written.
  if (bounds.empty()) return;
  body.empty();
  body.shown("event time bounds:      ");
  entry_rows rows(body);
  int count = 0;
  char text[64];
  for (const time_bound& b : bounds) {
    // Both forms come out 30 characters wide as long as the numbers fit their fields, so the
    // second bound of a row starts at the same column either way.
    if (b.upper == max_time_bound)
      std::snprintf(text, sizeof text, "event: %3ld    [%5ld, Inf]    ", static_cast<long>(b.event),
                    static_cast<long>(b.lower));
    else
      std::snprintf(text, sizeof text, "event: %3ld    [%5ld,%4ld]    ", static_cast<long>(b.event),
                    static_cast<long>(b.lower), static_cast<long>(b.upper));
    rows.add(text);
    // Unlike in the text listing, rows of bounds follow each other without an empty line between
    // them.
    if (++count % 2 == 0) rows.end_line();
  }
  if (rows.open)
    rows.end_line();
  else
    body.empty();
}

void write_transitions(ps_body& body, const state_array& states) {
  // The total is needed before the loop, both for the heading and to choose the one-line form for
  // an empty table.
  const long total = count_transitions(states);
  if (total == 0) {
    body.shown("transition table : empty");
    return;
  }
  body.empty();
  body.shown(format("# transitions: %ld", total));
  body.empty();
  body.shown("transitions: ");
  body.empty();
  entry_rows rows(body);
  long count = 0;
  char text[48];
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (const des_tran& t : states[s].trans) {
      std::snprintf(text, sizeof text, "[%5ld,%3u,%5ld]  ", static_cast<long>(s),
                    static_cast<unsigned>(t.event), static_cast<long>(t.target));
      rows.add(text);
      // Counted over all states, not per state: a full row is four entries of 19 characters, 76 in
      // all.
      if (++count % 4 == 0) rows.end_line();
    }
  }
  if (rows.open)
    rows.end_line();
  else
    body.empty();
  body.empty();
}

}  // namespace

// Each special character gets a backslash, so "A(1)" becomes "A\(1\)". The backslash itself must
// be included, or one at the end of a name would cancel the closing parenthesis of the string.
std::string ps_escape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The parameters have to be defined before prolog_body, which computes fonts and page geometry
// from them as it is read. The dictionary opened by begin stays open for the whole listing, until
// end_listing closes it.
bool write_ps_prolog(std::FILE* file, std::time_t when) {
  std::fputs("%! Generated by the VORK 1.0 Program.\n\n", file);
  std::fputs("/VORKdict 200 dict def\nVORKdict begin\n", file);
  std::fprintf(file, "/landscape %s def\n", bool_text(page.landscape));
  std::fprintf(file, "/twinpage %s def\n", bool_text(page.twinpage));
  std::fprintf(file, "/doubleside %s def\n", bool_text(page.doubleside));
  std::fprintf(file, "/sheetheight %g def\n", page.sheetheight);
  std::fprintf(file, "/sheetwidth %g def\n", page.sheetwidth);
  std::fprintf(file, "/page_margin %g def\n", page.page_margin);
  std::fprintf(file, "/bind_margin %g def\n", page.bind_margin);
  std::fprintf(file, "/col_margin %g def\n", page.col_margin);
  std::fprintf(file, "/noborder %s def\n", bool_text(page.noborder));
  std::fprintf(file, "/headersize %g def\n", page.headersize);
  // %g prints six significant digits, just enough for this width and the height below; a value
  // with more digits would be rounded in the file.
  std::fprintf(file, "/bodyfontwidth %g def\n", page.bodyfontwidth);
  std::fprintf(file, "/bodyfontheight %g def\n", page.bodyfontheight);
  std::fprintf(file, "/columns %g def\n", static_cast<double>(page.columns));
  std::fprintf(file, "/lines %g def\n", static_cast<double>(page.lines));
  // The C time text without its line end: 24 characters, none of them special.
  char date[32] = "";
  // If the time can't be converted to local time, the date stays empty and the header simply shows
  // none.
  std::tm local{};
  if (localtime_r(&when, &local) != nullptr && asctime_r(&local, date) != nullptr)
    date[24] = '\0';
  std::fprintf(file, "/date (%s) def\n", ps_escape(date).c_str());
  std::fputs(prolog_body, file);
  return std::ferror(file) == 0;
}

// The checks come before start_listing, so a check that stops the listing leaves the file without
// even a prolog. Between start_listing and end_listing each section writes through the same
// ps_body, which carries the line count from one to the next.
bool write_ps_listing(std::FILE* file, const std::string& name, const tds& automaton,
                      std::time_t when) {
  check_sorted(automaton.states);
  check_events(automaton.forcible);
  ps_body body{file};
  start_listing(body, name, when);
  write_head(body, name, automaton.states);
  write_markers(body, automaton.states);
  write_vocal(body, automaton.states);
  write_forcible(body, automaton.forcible);
  write_transitions(body, automaton.states);
  return end_listing(body);
}

// Forcible events are picked out of the bounds, as in the text listing, and the bounds section
// follows them.
bool write_ps_listing(std::FILE* file, const std::string& name, const ads& automaton,
                      std::time_t when) {
  check_sorted(automaton.states);
  check_bounds(automaton.bounds);
  ps_body body{file};
  start_listing(body, name, when);
  write_head(body, name, automaton.states);
  write_markers(body, automaton.states);
  write_vocal(body, automaton.states);
  write_forcible(body, forcible_bound_events(automaton.bounds));
  write_bounds(body, automaton.bounds);
  write_transitions(body, automaton.states);
  return end_listing(body);
}

bool write_dat_ps_listing(std::FILE* file, const std::string& name, const tds& control,
                          std::time_t when) {
  // The name appears twice: start_listing gives it to the page header, and the first body line
  // shows it again, escaped separately.
  ps_body body{file};
  start_listing(body, name, when);
  body.shown(ps_escape(name));
  body.empty();
  body.empty();
  body.shown("Control data are displayed as a list of supervisor states");
  body.shown("where disabling occurs, together with the events that must");
  body.shown("be disabled there.");
  body.empty();
  body.shown("control data:");
  // Both branches run on to end_listing, because the page opened by start_listing has to be closed
  // even when there are no control data.
  if (count_transitions(control.states) == 0) {
    body.shown("empty.");
  } else {
    body.empty();
    // The blank mark leaves forced events looking like disabled ones but keeps each entry five
    // characters wide, so the lines break and align as in the text listing. Every line handed over
    // becomes one body line.
    for_each_control_line(control.states, ' ', [&](const std::string& text) { body.shown(text); });
  }
  body.empty();
  return end_listing(body);
}
