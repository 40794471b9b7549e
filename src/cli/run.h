// The run driver: reads the command line twice (options, then file names)
// and takes every found Pi file through its report or its edit.
#pragma once

namespace kelvo::cli {

// Runs Kelvo and returns the exit status.
int run(int argc, char** argv);

}  // namespace kelvo::cli
