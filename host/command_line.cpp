#include "host/command_line.h"

#include "platform/probe/utf_text.h"

#ifndef _WIN32
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        arguments.push_back(IsValidUtf8(argument) ? argument : std::string());
    }
    return arguments;
}
#endif
