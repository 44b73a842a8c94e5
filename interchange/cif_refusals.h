// The parts of CIF that an import of event-based automata refuses, and why.
#pragma once

#include <string>
#include <unordered_set>

// The keywords that begin a refused declaration.
const std::unordered_set<std::string>& refused_words();
// The message for one of them ("discrete variables (disc) cannot be imported: ...").
std::string refusal_of(const std::string& word);
