// Splash screen, main menu, the TTG and ATG procedure menus and their dialogs.
#pragma once

#include "shell/shell_only.h"

#include <string>

#include "shell/procedure_table.h"

using procedure = void (*)();

// One code of a procedure menu: one key, or two keys when the first opens a
// group ("\r" stands for Enter as the second key). A null procedure shows the
// "Not yet available!" screen.
struct menu_entry {
  const char* code;
  procedure run;
};


// The slot of a code in a menu's table, or nullptr when the menu has no such
// code. Tests put their own procedures here.
menu_entry* find_menu_entry(menu_kind menu, const std::string& code);

void show_splash();
// Runs the main menu and the procedure menus until the user quits with X.
void main_loop();

// The pieces of the main menu, reachable on their own for tests.
void ttg_menu();
void atg_menu();
void show_intro();
void reset_user_directory();
void not_available();
// The intro pager over one text file (show_intro finds vorkinfo.txt).
void show_intro_file(const std::string& path);
