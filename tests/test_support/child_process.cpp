/*
 * Runs a function, or a tool binary through exec, in a forked child whose standard output goes
 * into a pipe, and reports what it printed and how it ended. The constructor forks and sets up the
 * child. readWaiting drains the non-blocking pipe into run_, and finish polls it until the child
 * closes its end or the deadline passes, then waits for the child. For a superuser's unprivileged
 * run, a binary the unprivileged user cannot reach is copied into one shared temporary directory,
 * which is removed at exit.
 */
#include "test_support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace tessel_test {

namespace {

// Counted from construction, so time spent before finish is called counts against it too.
constexpr std::chrono::seconds kTimeLimit(120);

// In the child, before its work: only async-signal-safe calls. False when
// the setup could not be made.
bool setUpChild(const ChildSetup& setup, int pipeWrite) {
  // After the pipe's write end is copied to standard output its own descriptor is closed, so once
  // the child ends the parent's read sees end of file.
  dup2(pipeWrite, STDOUT_FILENO);
  close(pipeWrite);
  if (setup.discardStandardError) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  // A false result makes the child exit with 126.
  if (!setup.workingDirectory.empty() && chdir(setup.workingDirectory.c_str()) != 0) return false;
  if (setup.limit.resource >= 0) {
    const rlimit value = {setup.limit.bytes, setup.limit.bytes};
    if (setrlimit(setup.limit.resource, &value) != 0) return false;
  }
  if (setup.unprivileged && geteuid() == 0) {
    // Supplementary groups are cleared and the group set before the user, because once setuid
    // drops root the process can no longer change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedUser) != 0 || setuid(kUnprivilegedUser) != 0) return false;
  }
  return true;
}

// True when every directory on the path lets others through and the file
// lets others run it.
bool othersCanRun(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
  // Starting at index 1 skips the root slash: for "/a/b/tool" it checks "/a", then "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (stat(path.substr(0, slash).c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
  }
  return true;
}

// The one directory that holds every copy; empty until the first copy is needed.
std::string binaryCopyDirectory;

void removeBinaryCopies() {
  std::error_code error;
  std::filesystem::remove_all(binaryCopyDirectory, error);
  if (error) std::fprintf(stderr, "could not remove %s: %s\n", binaryCopyDirectory.c_str(), error.message().c_str());
}

// The binary as the unprivileged user can run it: the build tree may lie
// where only its owner can enter (a superuser's home), and then a copy in a
// directory of its own, removed at exit, is run.
std::string runnableBinary(const std::string& built) {
  namespace fs = std::filesystem;
  // The first answer for each path is kept, the original path included when copying failed, so
  // later calls neither retry nor copy again.
  static std::map<std::string, std::string> runnable;
  const auto known = runnable.find(built);
  if (known != runnable.end()) return known->second;
  std::string& path = runnable[built];
  path = built;
  if (othersCanRun(built)) return path;
  // Mode 0755: everyone may read and enter or run it.
  const fs::perms everyoneRuns = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
  std::error_code error;
  if (binaryCopyDirectory.empty()) {
    char pattern[] = "/tmp/tessel_binary_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return path;
    binaryCopyDirectory = made;
    // Registered once, since the directory is made only while the name is empty.
    std::atexit(removeBinaryCopies);
    fs::permissions(binaryCopyDirectory, everyoneRuns, error);
    if (error) return path;
  }
  const std::string copy = binaryCopyDirectory + "/" + fs::path(built).filename().string();
  // On any failure the built path is returned unchanged.
  if (!fs::copy_file(built, copy, error)) return path;
  fs::permissions(copy, everyoneRuns, error);
  if (!error) path = copy;
  return path;
}

}  // namespace

bool runsAsSuperuser() { return geteuid() == 0; }

void handToChildUser(const std::string& path) {
  if (!runsAsSuperuser()) return;
  namespace fs = std::filesystem;
  // lchown changes a link itself, not what it points to.
  bool handed = lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) == 0;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
    // lchown comes first in the condition, so every entry is still handed over after one failure.
    handed = lchown(entry->path().c_str(), kUnprivilegedUser, kUnprivilegedUser) == 0 && handed;
  }
  if (!handed || error) std::fprintf(stderr, "could not hand %s over\n", path.c_str());
}

RunningChild::RunningChild(const std::function<int()>& fn, const ChildSetup& setup)
    : deadline_(std::chrono::steady_clock::now() + kTimeLimit) {
  // Flushed before forking so that text still buffered is not written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  int ends[2];
  if (pipe(ends) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (!setUpChild(setup, ends[1])) _exit(126);
    const int status = fn();
    std::fflush(stdout);
    _exit(status);
  }
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return;
  }
  pid_ = child;
  output_ = ends[0];
  // Non-blocking, so readWaiting returns on EAGAIN instead of stalling when nothing is waiting.
  fcntl(output_, F_SETFL, O_NONBLOCK);
}

RunningChild::RunningChild(RunningChild&& other) noexcept
    : pid_(other.pid_), output_(other.output_), run_(std::move(other.run_)), deadline_(other.deadline_) {
  // The moved-from object then neither kills nor closes anything in its destructor.
  other.pid_ = -1;
  other.output_ = -1;
}

RunningChild::~RunningChild() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    // Waiting after the kill reaps the child, so no zombie is left.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  closeOutput();
}

// True while the pipe is open but empty; end of file or any error other than EINTR or EAGAIN
// closes it.
bool RunningChild::readWaiting() {
  char buffer[4096];
  while (output_ >= 0) {
    const ssize_t count = read(output_, buffer, sizeof buffer);
    if (count > 0) {
      run_.output.append(buffer, static_cast<size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      return true;
    } else {
      closeOutput();
    }
  }
  return false;
}

void RunningChild::closeOutput() {
  if (output_ >= 0) close(output_);
  output_ = -1;
}

void RunningChild::noteStatus(int status) {
  if (WIFEXITED(status)) run_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run_.signal = WTERMSIG(status);
  pid_ = -1;
}

const std::string& RunningChild::outputSoFar() {
  readWaiting();
  return run_.output;
}

bool RunningChild::hasEnded() {
  readWaiting();
  if (pid_ < 0) return true;
  int status = 0;
  // WNOHANG gives 0 while the child runs; the second read below collects output written just
  // before it ended.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  noteStatus(status);
  readWaiting();
  return true;
}

ChildRun RunningChild::finish() {
  // Polls every 5 ms. At the deadline the child is killed, and the wait below then returns.
  while (readWaiting()) {
    if (std::chrono::steady_clock::now() > deadline_) {
      if (pid_ > 0) kill(pid_, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  closeOutput();
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    noteStatus(status);
  }
  return run_;
}

ChildRun runInChild(const std::function<int()>& fn, const ChildSetup& setup) {
  return RunningChild(fn, setup).finish();
}

RunningChild startTool(const std::vector<std::string>& tokens, const ChildSetup& setup, const std::string& binary) {
  // The lambda's references to argv stay valid, because the child runs it inside the constructor,
  // before startTool returns.
  std::vector<std::string> arguments = {setup.unprivileged && runsAsSuperuser() ? runnableBinary(binary) : binary};
  arguments.insert(arguments.end(), tokens.begin(), tokens.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return RunningChild(
      [&] {
        execv(argv[0], argv.data());
        return 127;
      },
      setup);
}

ChildRun runTool(const std::vector<std::string>& tokens, const ChildSetup& setup, const std::string& binary) {
  return startTool(tokens, setup, binary).finish();
}

}  // namespace tessel_test
