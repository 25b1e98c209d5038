#pragma once
// The program folder for the developer tools: QMX7702_PROGRAM_DIR when it is set, else the
// folder where the build puts the program and its files (build/<preset>/bin beside
// build/<preset>/tools), so that the tools find what the program finds.

// Sets QMX7702_PROGRAM_DIR for the rest of the process unless it is set already.
void ChooseProgramFolder();
