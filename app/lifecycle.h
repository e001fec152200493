#pragma once
// The process from start to end: the application object around the main block, and the
// last-chance box for an error that escapes it.

namespace app {

// Creates the application object, runs the main block and the shutdown step, and returns
// the exit code: 0 normally, 1 after an error outside the message loop.
int runProgram(void (*mainBlock)());

}  // namespace app
