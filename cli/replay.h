// `vork replay LOG --into DIR [--check]`: a MAKEIT log re-run record by
// record in another directory.
//
// The log is split into its records (an empty line ends each), each record
// unwrapped exactly as the log wrapped it and stripped of its clock-mode
// timing note, then parsed into the command that re-makes it (the command
// words of `vork`), or for a Create/ACreate record into the automaton it
// holds. A record that cannot be re-run as it stands (an unknown procedure,
// text no procedure writes, a choice the record does not show, an operand
// that no earlier record made) is reported with the reason and never guessed
// at.
//
// Report: one line per record on standard output,
//   record 3: SUPER = Supcon(PLANT,BUF1)  (6,8): reproduced
// with "reproduced", "differs: WHAT" or "not replayable: WHY". A record is
// reproduced when its run succeeded and wrote the same record again (its
// verdict and counts included); with --check, each file it made must also be
// byte for byte the file of the same name beside LOG (a file that a later
// record makes again is compared only there). With --json each line is a
// JSON object {"record","line","text","outcome","why"}.
//
// Exit status: 0 when every record was reproduced; 3 when some record was
// not replayable, its run failed, or the log or DIR cannot be used; else 1
// when some record differs; 130 when SIGINT or SIGTERM stopped a run (the
// records after it are not run).
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "store/model.h"

// One record as the log holds it: the text unwrapped, without its timing
// note, and the log line it starts on (from 1).
struct log_record {
  std::string text;
  int line = 0;
};

// The records of a log, in order.
std::vector<log_record> split_log(const std::string& log);

// The text of one record's lines as the log holds them (wrapped, with or
// without a timing note, without the empty line that ends it).
std::string unwrapped_record(const std::string& written);

enum class replay_kind { command, create_tds, create_ads, refused };

// How a record is re-made.
struct replay_step {
  replay_kind kind = replay_kind::refused;
  std::string why;                 // refused: the reason
  std::vector<std::string> words;  // command: the words after `vork`
  tds created_tds;                 // create_tds / create_ads: the automaton
  ads created_ads;                 //   and its name in `result`
  std::string result;
  std::vector<std::string> reads;   // files ("PLANT.TDS") the run reads
  std::vector<std::string> writes;  // files the run makes
  int verdict = -1;                 // a verdict record: 0 true, 1 false
  bool timed_graph = false;         // the marking answer is not in the record
  std::size_t records = 1;          // records re-made (Localize: 2)
};

// The step of record `text`; `next` (null at the end of the log) is the
// record after it, which a Localize record's run also makes.
replay_step parse_record(const std::string& text, const std::string* next);

// The replay; its status as above.
int replay_log(const std::string& log_path, const std::string& into_dir, bool check,
               const command_settings& settings);
