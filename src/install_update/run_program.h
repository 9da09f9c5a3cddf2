#pragma once

// Runs a program as the helper does: its absolute path and arguments, no
// shell, nothing on standard input, and an environment of its own (a safe
// PATH, a package manager that asks nothing) instead of the caller's.

#include <string>
#include <vector>

#include "common/result.h"

namespace velunor::install_update {

struct ProgramEnd {
  int exit_status = -1;     // -1 when it did not exit normally
  std::string output;       // its standard output, when captured
  std::string description;  // "it ended with status 100" and the like
};

struct ProgramRun {
  std::vector<std::string> words;  // the program first
  // Read back (at most 64 KiB, its error output dropped) instead of shared
  // with this process's.
  bool capture_output = false;
  std::vector<std::string> passed_variables;  // taken from this environment
};

// An error only when the program could not be started.
Result<ProgramEnd> run_program(const ProgramRun& run);

}  // namespace velunor::install_update
