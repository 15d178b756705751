/*
 * Starts a program as a child process and collects what it writes to standard output and standard
 * error, then its exit code or the signal that ended it. The child gets an empty standard input, a
 * file-size and an address-space limit, a working folder, and optionally a terminal for standard
 * error or a closed standard output. The parent reads both streams until each ends, then waits for
 * the child.
 */
#include "tests/cli/run_program.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Reads whatever is there; false once the other end is gone. A terminal's
// master reports EIO instead of end of file when the child has exited.
bool Drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t count = ::read(fd, buffer, sizeof buffer);
  if (count > 0) {
    into.append(buffer, static_cast<std::size_t>(count));
    return true;
  }
  return count < 0 && errno == EINTR;
}

// The O_CLOEXEC ends do not survive exec; the dup2 copies onto 0, 1 and 2 in the child do, since
// dup2 clears that flag.
void Pipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramSetting& setting) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string directory = setting.workingDirectory.string();

  int in[2], out[2], err[2];
  // The parent closes both ends of this pipe after fork, so the child reads end of file on
  // standard input at once.
  Pipe(in);
  Pipe(out);
  if (setting.errOnTerminal) {
    termios raw{};
    ::cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    if (::openpty(&err[0], &err[1], nullptr, &raw, &size) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(err[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
  } else {
    Pipe(err);
  }

  // With no reader left, the child's writes to standard output meet a broken pipe, and SIGPIPE is
  // reset to its default below.
  if (setting.outClosed) {
    ::close(out[0]);
    out[0] = -1;
  }

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limits change; if one exceeds the hard limit, setrlimit fails and the child
    // exits with 126.
    limit.rlim_cur = setting.fileSizeLimit;
    rlimit memory{};
    ::getrlimit(RLIMIT_AS, &memory);
    memory.rlim_cur = setting.memoryLimit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::setrlimit(RLIMIT_AS, &memory) != 0 ||
        ::chdir(directory.c_str()) != 0)
      ::_exit(126);
    // The groups and group id go first, because after setresuid gives up root they can no longer
    // be changed.
    if (setting.asUser && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(in[1]);
  ::close(out[1]);
  ::close(err[1]);

  ProgramRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  // Counts the streams still being read; a closed one has a negative fd, which poll skips.
  int open = setting.outClosed ? 1 : 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!Drain(fds[i].fd, *into[i])) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Only one of exitCode and signal is set; the other keeps ProgramRun's default.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace testing_support
