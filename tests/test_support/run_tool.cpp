/*
 * Runs a binary in a forked child with its standard output on a pipe, reads that pipe to end of
 * file, and then waits for the child, reporting its exit status or the signal that ended it.
 * Standard error is inherited from the test.
 */
#include "test_support/run_tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tessel_test {

ToolRun runTool(const std::vector<std::string>& tokens, const ResourceLimit& limit,
                const std::string& workingDirectory, const std::string& binary) {
  ToolRun run;
  std::vector<std::string> arguments = {binary};
  arguments.insert(arguments.end(), tokens.begin(), tokens.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls until the binary starts.
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // Setup failures exit with 126 and a failed exec with 127, so the two can be told apart.
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    if (limit.resource >= 0) {
      const rlimit value = {limit.bytes, limit.bytes};
      if (setrlimit(limit.resource, &value) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    return run;
  }

  char buffer[4096];
  for (;;) {
    const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
    if (count > 0) {
      run.output.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeEnds[0]);

  int status = 0;
  // Retried when a signal interrupts the wait.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace tessel_test
