// The parts of CIF that an import of event-based automata refuses, and why.
#include "interchange/cif_refusals.h"

// Keeps the keywords in one function and their messages in another, so a word added to the set
// also needs a branch in refusal_of, or it gets the closing message about predicates.
const std::unordered_set<std::string>& refused_words() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::unordered_set<std::string> words = {"disc", "cont", "alg", "input", "const", "type", "enum", "func",
                                                         "invariant", "equation", "import", "print", "printfile", "urgent",
                                                         "initial", "marked", "monitor"};
  return words;
}

// Compares the exact spelling and does not check that the word is in refused_words.
std::string refusal_of(const std::string& word) {
  if (word == "disc") return "discrete variables (disc) cannot be imported: only event-based automata";
  if (word == "cont") return "continuous variables (cont) cannot be imported: only event-based automata";
  if (word == "alg") return "algebraic variables (alg) cannot be imported: only event-based automata";
  if (word == "input") return "input variables (input) cannot be imported: only event-based automata";
  // Four keywords share this text and the word itself tells them apart: "enum" gives "data (enum)
  // cannot be imported".
  if (word == "const" || word == "type" || word == "enum" || word == "func") return "data (" + word + ") cannot be imported: only event-based automata";
  if (word == "invariant") return "invariants cannot be imported: only event-based automata";
  if (word == "equation") return "equations cannot be imported: only event-based automata";
  if (word == "import") return "imports cannot be imported: the file must hold the whole model";
  if (word == "urgent") return "urgent locations and edges cannot be imported";
  if (word == "monitor") return "monitor cannot be imported: it changes the semantics";
  if (word == "print" || word == "printfile") return "print declarations cannot be imported";
  // Of the refused words, only "initial" and "marked" get this far.
  return "predicates (" + word + ") outside locations cannot be imported";
}
