/*
 * Hands the command line to run_app and exits with its result.
 */
#include "shell/startup.h"

int main(int argc, char** argv) { return rf::run_app(argc, argv); }
