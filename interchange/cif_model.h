// A CIF file as read, before its automata are built: declarations, bodies,
// definitions and their instances, each with the line it stands on.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "interchange/reader_util.h"

struct event_ref {
  std::string name;  // as written, dotted
  long line;
};

struct cif_edge {
  std::vector<event_ref> events;
  std::string target;  // "" loops
  long line;
};

struct cif_location {
  std::string name;
  long line;
  bool initial = false, marked = false;
  std::vector<cif_edge> edges;
};

struct cif_event_decl {
  std::string name;  // its own part
  bool controllable;
  long line;
};

struct cif_body {
  std::vector<cif_event_decl> events;
  bool has_alphabet = false;
  std::vector<event_ref> alphabet;
  std::vector<cif_location> locations;
  name_store names;
  name_map location_names;  // their index in `locations`
  bool unnamed_location = false;
};

struct cif_param {
  std::string name;
  int controllable;  // 1, 0, or -1 for "event" (either)
};

struct cif_definition {
  std::string kind;
  long line;
  std::vector<cif_param> params;
  cif_body body;
};

struct cif_automaton {
  std::string name;   // full dotted name
  std::string kind;
  std::string scope;  // full name of the enclosing group, "" at the top
  long line;
  const cif_body* body;
  std::map<std::string, std::string> bound;  // parameter -> full event name
};

struct cif_instance {
  std::string name, scope, definition;
  long line;
  std::vector<event_ref> arguments;
};
