#include "compare/compare_cli.h"
#include "support/guarded_run.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  tessel::ignoreFileSizeLimitSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tessel::runGuarded("tessel-compare", [&] { return tessel::runCompareCommandLine(args); });
}
