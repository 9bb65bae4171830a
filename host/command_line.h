#pragma once

#include <string>
#include <vector>

// The command-line arguments after the program name, as UTF-8, in order. An argument that is not
// valid text is passed as the empty text, in its place. On Windows the process's own wide command
// line is read and `argc`/`argv` are not used.
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv);
