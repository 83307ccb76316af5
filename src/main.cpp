#include "cli/command_line.h"
#include "support/ordered_jobs.h"

int main(int argc, char** argv) {
  // Parallel work asks for no more threads than the process can start.
  tessel::limitLibraryThreadsToStartable();
  return tessel::runCommandLine(argc, argv);
}
