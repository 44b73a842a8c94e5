// Pictures of transition diagrams: the dot description run through Graphviz.
//
// The description lives only during the conversion, under a private
// temporary name in the user directory, so it never replaces a file of the
// user's. Graphviz writes the picture under a temporary name too, which is
// renamed over the picture's name only when dot succeeded and wrote it: a
// failed conversion leaves an older picture of that name as it was.
#pragma once

#include <ctime>
#include <string>

#include "output/dot.h"
#include "store/model.h"

enum class picture_outcome {
  done,
  no_graphviz,   // neither GRAPHVIZ/dot below the working directory nor dot on PATH
  not_written,   // the description could not be written
  not_started,   // dot could not be started (start_error says why)
  no_picture,    // dot ran but made no picture
};

struct picture_job {
  std::string automaton_name;  // shown in the diagram's label
  const state_array* states = nullptr;
  diagram_kind kind = diagram_kind::ttg;
  std::string directory;       // the user directory, ending in "/"
  std::string picture_name;    // the picture's name without its extension
  std::tm when{};              // the date in the label
};

// ".GIF" for an activity graph, ".JPG" for a timed graph.
const char* picture_extension(diagram_kind kind);

// GRAPHVIZ/dot below the working directory when it is there, else dot on
// PATH, as an absolute path; empty when neither exists.
std::string find_dot();

// `dot_status`, when given, gets the status waitpid told of dot (its exit
// status or the signal that ended it), for a dot that ran. A stop thrown
// by the progress listener while dot runs ends dot and leaves neither
// temporary; an older picture of the name stays.
picture_outcome convert_to_picture(const picture_job& job, int& start_error,
                                   int* dot_status = nullptr);
