// The automaton forms a procedure works on: TDS (timed transition graphs),
// ADS (activity transition graphs) and DAT (control data, kept in a TDS
// record with initial word -1).
//
// A procedure that exists in both forms is one dialog given its form: the
// form names the kind in prompts ("TDS"), the files (".TDS"), the records
// ("ATrim" for "Trim") and the template kind, and reads and writes the file.
#pragma once

#include "shell/shell_only.h"

#include <cstdint>
#include <string>

#include "store/io_desff.h"
#include "store/model.h"
#include "store/templates.h"

template <class Automaton>
struct automaton_form {
  const char* kind;           // "TDS", "ADS", "DAT"
  const char* extension;      // ".TDS", ".ADS", ".DAT"
  const char* record_prefix;  // "" or "A": "Trim" becomes "ATrim"
  int32_t code;               // initial word the files of this form carry: 0, or -1 for DAT
  template_kind templ;        // the ASCII template of the form
  const char* template_word;  // "ATS", "AAS"
  const char* template_extension;
  int (*read)(Automaton&, int32_t&, const std::string&);
  long (*write)(const Automaton&, int32_t, const std::string&);
};

inline constexpr automaton_form<tds> tds_form{"TDS", ".TDS", "", 0, template_kind::ats,
                                              "ATS", ".ATS", read_tds, write_tds};
inline constexpr automaton_form<ads> ads_form{"ADS", ".ADS", "A", 0, template_kind::aas,
                                              "AAS", ".AAS", read_ads, write_ads};
inline constexpr automaton_form<tds> dat_form{"DAT", ".DAT", "", -1, template_kind::ats,
                                              "ATS", ".ATS", read_tds, write_tds};

// The form of an automaton type, for the frame's own use.
inline const automaton_form<tds>& form_of(const tds&) { return tds_form; }
inline const automaton_form<ads>& form_of(const ads&) { return ads_form; }

// "Trim" in the TDS form, "ATrim" in the ADS form.
template <class Automaton>
std::string record_name(const automaton_form<Automaton>& form, const char* name) {
  return std::string(form.record_prefix) + name;
}
