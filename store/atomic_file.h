// Files replaced whole: the one way every result reaches the user directory.
//
// A file is written under a temporary name in the same directory and renamed
// over its final name only when complete and on disk, so a failed or
// interrupted write never leaves a half-written file in place of an old one.
// Temporary names carry the writer's process id ("NAME.vork-tmp.PID.XXXXXX"),
// so that a leftover of a process that no longer runs can be told from the
// file another running session is writing.
//
// Invariant: a temporary exists on disk only while its name is registered
// for the signal handler (remove_open_temporary). Creating and registering,
// and removing and forgetting, happen with the terminating signals held.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct atomic_file {
  std::string path;  // final name
  std::string temp;  // temporary name while the file is open
  int fd = -1;
};

enum class commit_status { done, sync_failed, close_failed, rename_failed };

// Creates the temporary file with the usual creation mode; false when it
// cannot be created (nothing is reported: callers word their own message).
bool atomic_open(atomic_file& file, const std::string& path);
// Flushes to disk, closes and renames into place. On any failure the
// temporary file is removed and the old file stays as it was.
commit_status atomic_commit(atomic_file& file);
// Closes and removes the temporary file.
void atomic_abandon(atomic_file& file);

// For stdio writers: `body` writes the whole file; it is put in place when
// body gives true and every byte reached the disk; otherwise "Could not
// create file: %s" on stderr and the old file stays.
bool write_file_atomically(const std::string& path, const std::function<bool(std::FILE*)>& body);

// True for a name made by atomic_open (and by no other file of the user).
bool is_temporary_name(const std::string& name);
// Removes, from `directory`, the temporary files of processes that no longer
// run: what a killed writer left behind.
void remove_stale_temporaries(const std::string& directory);
// Removes the temporary files being written now, if any. Safe in a signal
// handler.
void remove_open_temporary();
