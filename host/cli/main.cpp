// logotrain-host: a headless FFGL host for trying out modules from the command line.
#include "host/support/console.h"
#include "host/cli/tool.h"

#include <iostream>

int main(int argc, char** argv) {
    tmzhost::setBinaryOutput();
    std::ios::sync_with_stdio(true);
    return tmzhost::runTool(tmzhost::commandLineArguments(argc, argv), std::cout, std::cerr, "logotrain-host",
                            tmzhost::stderrIsTerminal());
}
