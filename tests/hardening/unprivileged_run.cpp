#include "hardening/unprivileged_run.h"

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
#include <map>
#include <mutex>
#include <thread>

namespace tessel_test {

namespace {

constexpr std::chrono::seconds kTimeLimit(120);

void becomeUnprivileged() {
  if (geteuid() != 0) return;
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
  fcntl(pipeRead, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(pipeRead, buffer, sizeof buffer);
    if (count > 0) {
      run.output.append(buffer, static_cast<size_t>(count));
      continue;
    }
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
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (stat(path.substr(0, slash).c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
  }
  return true;
}

std::string binaryCopyDirectory;

void removeBinaryCopy() {
  const std::string command = "rm -rf '" + binaryCopyDirectory + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", binaryCopyDirectory.c_str());
}

// The built program of this name, which lies beside the built tessel, as
// the unprivileged user can run it: the build tree may lie where only its
// owner can enter (a superuser's home), and then a copy in a directory of
// its own, removed at exit, is run.
std::string runnableBinary(const std::string& name) {
  static std::map<std::string, std::string> paths;
  static std::mutex guard;
  const std::lock_guard<std::mutex> lock(guard);
  const auto known = paths.find(name);
  if (known != paths.end()) return known->second;
  std::string tessel = TESSEL_BINARY;
  const std::string built = tessel.substr(0, tessel.find_last_of('/') + 1) + name;
  std::string& path = paths[name];
  path = built;
  if (!runsAsSuperuser() || othersCanRun(built)) return path;
  if (binaryCopyDirectory.empty()) {
    char pattern[] = "/tmp/tessel_binary_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return path;
    binaryCopyDirectory = made;
    std::atexit(removeBinaryCopy);
  }
  const std::string copy = binaryCopyDirectory + "/" + name;
  const std::string command = "cp '" + built + "' '" + copy + "' && chmod 755 '" + binaryCopyDirectory + "' '" +
                              copy + "'";
  if (std::system(command.c_str()) == 0) path = copy;
  return path;
}

}  // namespace

bool runsAsSuperuser() { return geteuid() == 0; }

void handToChildUser(const std::string& path) {
  if (!runsAsSuperuser()) return;
  const std::string command = "chown -R " + std::to_string(kUnprivilegedUser) + ":" +
                              std::to_string(kUnprivilegedUser) + " '" + path + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not hand %s over\n", path.c_str());
}

ChildRun runToolIn(const std::string& workingDirectory, const std::vector<std::string>& tokens) {
  const bool companion = !tokens.empty() && tokens[0].rfind("tessel-", 0) == 0;
  std::vector<std::string> arguments = {runnableBinary(companion ? tokens[0] : "tessel")};
  arguments.insert(arguments.end(), tokens.begin() + (companion ? 1 : 0), tokens.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return runInChild(
      [&] {
        if (chdir(workingDirectory.c_str()) != 0) return 125;
        execv(argv[0], argv.data());
        return 127;
      },
      true);
}

ChildRun runInChild(const std::function<int()>& fn, bool unprivileged) {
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
