// Dot descriptions of transition diagrams, the input of Graphviz.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "store/model.h"

// An ADS is drawn as an activity graph (labels as numbers, GIF picture), a
// TDS as a timed graph (label 0 shown as "tick", JPG picture).
enum class diagram_kind { atg, ttg };

// Writes the description of the automaton named `name`, dated `when` (local
// time) in its label. The name is escaped inside the quoted label, so no
// name can end the string. False when a write failed.
bool write_dot_file(std::FILE* file, const std::string& name, const state_array& states,
                    diagram_kind kind, const std::tm& when);

// The text of an edge label: "tick" for label 0 of a TDS, a blank for label
// 1000, else the number; "/v" follows for a target with vocal output v.
std::string dot_edge_label(diagram_kind kind, unsigned event, unsigned target_vocal);
