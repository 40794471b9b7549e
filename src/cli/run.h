// The run driver: reads the command line twice (options, then file names)
// and takes every found Pi file through its report or its edit.
#pragma once

namespace kelvo::cli {

// Runs Kelvo and returns the exit status.
int run(int argc, char** argv);

// Asks the Y/N question until a line begins with Y, y, N or n; end of input
// answers no.
bool ask_confirm();

}  // namespace kelvo::cli
