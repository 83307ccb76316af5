// Running a built tool, or a piece of tessel, in a child process and
// collecting what it printed on standard output and how it ended. When the
// tests run as the superuser, whom file permissions do not bind, a child can
// take the unprivileged user 65534 before it starts. A child that runs
// longer than two minutes is killed.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tessel_test {

constexpr unsigned kUnprivilegedUser = 65534;

struct ChildRun {
  std::string output;   // standard output
  int exitStatus = -1;  // -1 when the child did not exit normally
  int signal = 0;       // the signal that ended it, if one did
};

// A limit on a resource of the child (setrlimit); resource -1 sets none.
struct ResourceLimit {
  int resource = -1;
  rlim_t bytes = 0;
};

// How a child starts: all of it is set up before the tool or function runs.
// A child that cannot be set up exits with status 126.
struct ChildSetup {
  std::string workingDirectory;       // the test's own when empty
  ResourceLimit limit;                // none by default
  bool unprivileged = false;          // a superuser's child becomes kUnprivilegedUser
  bool discardStandardError = false;  // else it is passed through
};

// A child whose standard error is discarded, for runs whose messages there
// would only clutter the test's log.
inline ChildSetup quietChild() {
  ChildSetup setup;
  setup.discardStandardError = true;
  return setup;
}

// A quiet child that, for a superuser, runs as kUnprivilegedUser.
inline ChildSetup quietUnprivilegedChild(const std::string& workingDirectory = "") {
  ChildSetup setup = quietChild();
  setup.workingDirectory = workingDirectory;
  setup.unprivileged = true;
  return setup;
}

// True when the tests run as the superuser, so that an unprivileged child
// changes to kUnprivilegedUser.
bool runsAsSuperuser();

// Gives the path and everything under it to the user an unprivileged child
// runs as.
void handToChildUser(const std::string& path);

// A child started in a fork and left to run while the test goes on. fn's
// result becomes its exit status. The child holds only the forking thread,
// so fn must not need threads the parent started (such as the image
// library's pool).
class RunningChild {
 public:
  RunningChild(const std::function<int()>& fn, const ChildSetup& setup);
  RunningChild(RunningChild&& other) noexcept;
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  RunningChild& operator=(RunningChild&&) = delete;
  ~RunningChild();  // a child still running is killed

  // What the child has printed so far (reading what waits, without waiting).
  const std::string& outputSoFar();
  // True once the child has ended; does not wait.
  bool hasEnded();
  // Reads the output to its end and waits for the child.
  ChildRun finish();

 private:
  bool readWaiting();  // false once the child's end of the pipe is closed
  void closeOutput();
  void noteStatus(int status);

  pid_t pid_ = -1;  // -1 once the child has been waited for
  int output_ = -1;
  ChildRun run_;
  std::chrono::steady_clock::time_point deadline_;
};

// Runs fn in a child and waits for it.
ChildRun runInChild(const std::function<int()>& fn, const ChildSetup& setup = {});

// Starts the binary (the built tessel by default) with the tokens. A binary
// the unprivileged user cannot reach is run from a copy it can; exec failing
// gives exit status 127.
RunningChild startTool(const std::vector<std::string>& tokens, const ChildSetup& setup = {},
                       const std::string& binary = TESSEL_BINARY);

// Runs the binary with the tokens and waits for it.
ChildRun runTool(const std::vector<std::string>& tokens, const ChildSetup& setup = {},
                 const std::string& binary = TESSEL_BINARY);

}  // namespace tessel_test
