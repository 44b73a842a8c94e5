// Exports of a transition graph for outside graph viewers (.DAV files):
// daVinci command files, with and without label nodes, GML, and a plain
// node and edge list.
//
// Only states, marker flags, transitions and labels are exported, in the
// transition order of the model (states ascending, each state's list in its
// stored order). Each writer gives false when a write to the file failed.
#pragma once

#include <cstdio>

#include "store/model.h"

bool export_davinci(std::FILE* file, const state_array& states);
// The daVinci labelled form closes each list after its trailing comma with a
// backspace byte (0x08), which the viewer reads as taking the comma back.
bool export_davinci_labelled(std::FILE* file, const state_array& states);
bool export_gml(std::FILE* file, const state_array& states);
bool export_node_edge_list(std::FILE* file, const state_array& states);
