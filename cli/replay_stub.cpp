// Placeholder until the replay lands.
#include "cli/cli.h"

int replay_log(const std::string&, const std::string&, bool, const command_settings&) {
  return status_usage;
}
