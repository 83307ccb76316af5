// Running tessel, or a piece of it, in a child process as an ordinary user:
// when the tests run as the superuser, whom file permissions do not bind,
// the child takes the unprivileged user 65534 before it starts.
#pragma once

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

// True when the tests run as the superuser and a child therefore changes to
// kUnprivilegedUser.
bool runsAsSuperuser();

// Gives the path and everything under it to the user a child runs as.
void handToChildUser(const std::string& path);

// Runs the built tessel binary with the tokens in the working directory; a
// first token naming a companion tool ("tessel-camera") runs that tool,
// built beside tessel, with the tokens after it. Standard error is
// discarded. A run that takes longer than two minutes is
// killed.
ChildRun runToolIn(const std::string& workingDirectory, const std::vector<std::string>& tokens);

// Runs fn in a forked child (standard output captured, standard error
// discarded); its result becomes the exit status. The child holds only the
// forking thread, so fn must not need threads the parent started (such as
// the image library's pool).
ChildRun runInChild(const std::function<int()>& fn, bool unprivileged);

}  // namespace tessel_test
