// The procedures the menus call. Each runs one dialog in the procedure frame
// and returns to its menu.
#pragma once

#include "shell/shell_only.h"

#include <string>

void trim_tds_procedure();     // TTG 2
void trim_ads_procedure();     // ATG 2
void recode_tds_procedure();   // TTG B
void recode_ads_procedure();   // ATG B
void create_tds_procedure();   // TTG 0
void create_ads_procedure();   // ATG 0
void file_ats_procedure();     // TTG FD
void file_aas_procedure();     // ATG FD
void sync_procedure();         // TTG 3
void meet_procedure();         // TTG 4
void comp_procedure();         // ATG 4
void supcon_procedure();       // TTG 5
void supreduce_procedure();    // TTG 8
void localize_procedure();     // TTG 11
void timed_graph_procedure();  // ATG 3
void condat_procedure();       // TTG 7
void isomorph_tds_procedure(); // TTG I
void isomorph_ads_procedure(); // ATG I
void nonconflict_procedure();  // TTG N
void minstate_procedure();     // TTG 9
void project_procedure();      // TTG P0
void vocalize_procedure();     // TTG H0
void outconsis_procedure();    // TTG H1
void hiconsis_procedure();     // TTG H2
void higen_procedure();        // TTG H3
void convert_procedure();      // TTG P1
void allevents_procedure();    // TTG H4
void supnorm_procedure();      // TTG R1
void show_tds_procedure();     // TTG SE
void show_ads_procedure();     // ATG SE
void show_dat_procedure();     // TTG SA
void show_txt_procedure();     // TTG SX
void edit_tds_procedure();     // TTG E
void edit_ads_procedure();     // ATG E
void selfloop_tds_procedure(); // TTG 1
void selfloop_ads_procedure(); // ATG 1
void complement_tds_procedure(); // TTG 10
void complement_ads_procedure(); // ATG 6
void mutex_tds_procedure();    // TTG 6
void mutex_ads_procedure();    // ATG 5
void sanity_procedure();       // TTG H5
void file_tds_procedure();     // TTG FE
void file_ads_procedure();     // ATG FE
void file_dat_procedure();     // TTG FA
void export_davinci_tds_procedure();           // TTG GA
void export_davinci_labelled_tds_procedure();  // TTG GB
void export_gml_procedure();                   // TTG GC
void export_node_edge_list_procedure();        // TTG GD
void export_davinci_ads_procedure();           // ATG GA
void export_davinci_labelled_ads_procedure();  // ATG GB
void convert_tds_procedure();  // TTG CE
void convert_ads_procedure();  // ATG CE
void display_tds_procedure();  // TTG DE
void display_ads_procedure();  // ATG DE
// The text viewer of Show: the file at `path` page by page under `name`.
void text_viewer(const std::string& path, const std::string& name);
