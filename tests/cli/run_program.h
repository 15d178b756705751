// Runs a program as a child process, the way a user or a script runs it, and
// captures what it prints on each stream and how it ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace testing_support {

struct ProgramRun {
  std::string out;
  std::string err;
  // The exit status, or -1 when a signal ended the program.
  int exitCode = -1;
  int signal = 0;
};

struct ProgramSetting {
  std::filesystem::path workingDirectory = ".";
  // Standard error on a pseudo-terminal (raw: no newline translation) of 80
  // columns instead of a pipe.
  bool errOnTerminal = false;
  // RLIMIT_FSIZE for the child alone; SIGXFSZ is left at its default there.
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // RLIMIT_AS for the child alone, in bytes: how much memory it may map.
  rlim_t memoryLimit = RLIM_INFINITY;
  // Standard output a pipe whose reading end is closed before the child
  // starts, as when `| head` has ended; SIGPIPE is left at its default there.
  bool outClosed = false;
  // Run as a user whom permissions stop: as nobody when the test runs as
  // root, whom no folder's mode keeps out.
  bool asUser = false;
};

// Runs `program` with `args` (without the program name). Standard input is an
// empty pipe. Throws std::runtime_error when the child cannot be started.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramSetting& setting = {});

}  // namespace testing_support
