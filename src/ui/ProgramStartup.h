#pragma once

// The program's entry sequence: command line, one-shot switches, settings, one
// running copy, then the main window and the event loop. Returns the exit code.
int RunProgram(int argc, char** argv);
