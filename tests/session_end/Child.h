#pragma once
// A program the test starts: the display servers and the program under test. Nothing of it
// outlives the test process, however that ends.
#include <sys/types.h>

#include <string>
#include <vector>

struct ChildSpec {
    std::vector<std::string> command; // the program is looked up in PATH
    // NAME=VALUE set over the test's own environment; NAME alone removes that variable.
    std::vector<std::string> environment;
    std::string outputPath;        // standard error, and standard output unless stdoutFd says
    int stdoutFd = -1;             // standard output, when given
    int passFd = -1;               // handed on as descriptor 3
    bool blockTermination = false; // starts with SIGINT, SIGTERM and SIGHUP blocked
};

// The child's pid, or -1.
pid_t SpawnChild(const ChildSpec& spec);
