// vtconf-cli entry.
#include "cli/cli.h"

int main(int argc, char **argv) { return vt::cli::Run(argc, argv); }
