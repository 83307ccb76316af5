#include "rig/rig_cli.h"
#include "support/ordered_jobs.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // Parallel work asks for no more threads than the process can start.
  tessel::limitLibraryThreadsToStartable();
  return tessel::runRigCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
