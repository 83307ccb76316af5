/*
 * Runs a function, or the built tool binary, in a forked child, optionally as kUnprivilegedUser
 * when the test runs as root, and returns its captured standard output with its exit status or
 * killing signal. runToolIn builds argv around runnableBinary, which may copy the binary into a
 * temporary directory that others can enter. runInChild forks and wires the child's stdout to a
 * pipe, which collect drains until end of file or the time limit. handToChildUser chowns a tree so
 * the unprivileged child can use it.
 */
#include "test_support/unprivileged_run.h"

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
#include <thread>

namespace tessel_test {

namespace {

// Wall-clock budget per child; once it passes, collect sends SIGKILL.
constexpr std::chrono::seconds kTimeLimit(120);

void becomeUnprivileged() {
  if (geteuid() != 0) return;
  // Groups are dropped before setgid and setgid before setuid, since after setuid the process may
  // no longer change them; any failure exits with 126 so fn never runs still privileged.
  if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedUser) != 0 || setuid(kUnprivilegedUser) != 0) _exit(126);
}

// In the child: standard output to the pipe, standard error away.
void redirectOutput(int pipeWrite) {
  dup2(pipeWrite, STDOUT_FILENO);
  close(pipeWrite);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }
}

// Reads the child's output until it closes the pipe, then waits for it,
// killing it when it runs past the time limit.
ChildRun collect(pid_t child, int pipeRead) {
  ChildRun run;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  // Non-blocking reads let the loop check the deadline instead of hanging on a silent child.
  fcntl(pipeRead, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(pipeRead, buffer, sizeof buffer);
    if (count > 0) {
      run.output.append(buffer, static_cast<size_t>(count));
      continue;
    }
    // End of file: no process holds the write end any more.
    if (count == 0) break;
    if (errno != EAGAIN && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(pipeRead);
  int status = 0;
  // Retries on EINTR; after SIGKILL this still reaps the child, so status records the kill.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// True when every directory on the path lets others through and the file
// lets others run it.
bool othersCanRun(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
  // Checks each prefix ending before a slash, e.g. for /root/build/tessel it tests /root and
  // /root/build.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (stat(path.substr(0, slash).c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
  }
  return true;
}

std::string binaryCopyDirectory;

void removeBinaryCopy() {
  std::error_code error;
  std::filesystem::remove_all(binaryCopyDirectory, error);
  if (error) std::fprintf(stderr, "could not remove %s: %s\n", binaryCopyDirectory.c_str(), error.message().c_str());
}

// The binary as the unprivileged user can run it: the build tree may lie
// where only its owner can enter (a superuser's home), and then a copy in a
// directory of its own, removed at exit, is run.
const std::string& runnableBinary() {
  static const std::string path = [] {
    namespace fs = std::filesystem;
    const std::string built = TESSEL_BINARY;
    // Without root the child keeps the current user, so no copy is needed.
    if (!runsAsSuperuser() || othersCanRun(built)) return built;
    char pattern[] = "/tmp/tessel_binary_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return built;
    binaryCopyDirectory = made;
    std::atexit(removeBinaryCopy);
    const std::string copy = binaryCopyDirectory + "/tessel";
    const fs::perms everyoneRuns = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
    std::error_code error;
    if (!fs::copy_file(built, copy, error)) return built;
    // Mode 0755 lets the unprivileged user enter the directory and run the copy; any failure falls
    // back to the built path.
    fs::permissions(binaryCopyDirectory, everyoneRuns, error);
    if (!error) fs::permissions(copy, everyoneRuns, error);
    return error ? built : copy;
  }();
  return path;
}

}  // namespace

bool runsAsSuperuser() { return geteuid() == 0; }

void handToChildUser(const std::string& path) {
  if (!runsAsSuperuser()) return;
  namespace fs = std::filesystem;
  bool handed = lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) == 0;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
    // handed is ANDed after the call so every entry is still attempted after one fails.
    handed = lchown(entry->path().c_str(), kUnprivilegedUser, kUnprivilegedUser) == 0 && handed;
  }
  if (!handed || error) std::fprintf(stderr, "could not hand %s over\n", path.c_str());
}

ChildRun runToolIn(const std::string& workingDirectory, const std::vector<std::string>& tokens) {
  std::vector<std::string> arguments = {runnableBinary()};
  arguments.insert(arguments.end(), tokens.begin(), tokens.end());
  std::vector<char*> argv;
  // argv points into the strings of arguments, which stay alive in this frame until execv runs in
  // the child.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return runInChild(
      [&] {
        // The codes 125 and 127, and 126 from becomeUnprivileged, tell chdir, exec and
        // privilege-drop failures apart in exitStatus.
        if (chdir(workingDirectory.c_str()) != 0) return 125;
        execv(argv[0], argv.data());
        return 127;
      },
      true);
}

ChildRun runInChild(const std::function<int()>& fn, bool unprivileged) {
  // Flushing before fork keeps buffered parent output from being written again by the child.
  std::fflush(stdout);
  int ends[2];
  if (pipe(ends) != 0) return ChildRun();
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    redirectOutput(ends[1]);
    if (unprivileged) becomeUnprivileged();
    const int status = fn();
    std::fflush(stdout);
    // _exit skips atexit handlers, so removeBinaryCopy runs only in the parent.
    _exit(status);
  }
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return ChildRun();
  }
  return collect(child, ends[0]);
}

}  // namespace tessel_test
