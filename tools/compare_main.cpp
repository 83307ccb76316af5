/*
 * Entry point for tessel-compare, passing arguments to the shared tool runner.
 */
#include "compare/compare_cli.h"
#include "support/tool_main.h"

int main(int argc, char** argv) {
  return tessel::runToolMain("tessel-compare", argc, argv, tessel::runCompareCommandLine);
}
