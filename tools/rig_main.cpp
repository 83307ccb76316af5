/*
 * Entry point for tessel-rig, passing arguments to the shared tool runner.
 */
#include "rig/rig_cli.h"
#include "support/tool_main.h"

int main(int argc, char** argv) { return tessel::runToolMain("tessel-rig", argc, argv, tessel::runRigCommandLine); }
