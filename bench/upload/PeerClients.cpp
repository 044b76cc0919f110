// curl and atftp, each started as a process for every run.
#include "Clients.h"
#include "RouterRuns.h"

#include <cstdlib>

// An upload with 4096-byte blocks to the file name TROUTER.BIN, which atftp's command uses too.
std::string CurlCommand(const std::string& file, const char* address) {
    return "curl -sS --noproxy '*' --tftp-blksize 4096 -T " + file + " tftp://" + address +
           "/TROUTER.BIN";
}

std::string AtftpCommand(const std::string& file, const char* address) {
    return "atftp --option 'blksize 4096' -p -l " + file + " -r TROUTER.BIN " + address;
}

// Runs the command runs + 1 times; run 0 is a warm-up and is not recorded. The router's transfer
// number for each run is run + 1. Any failed command or transfer returns an empty list.
Micros TimeCommand(const char* address, const std::string& command, int runs) {
    qrv508sim::Simulator router(BenchRouter(address));
    if (!router.start())
        return {};
    Micros times;
    for (int run = 0; run <= runs; ++run) {
        // Output is discarded; any nonzero exit status counts as a failure.
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            return {};
        const std::int64_t us = AwaitTransfer(router, static_cast<std::uint32_t>(run + 1));
        if (us < 0)
            return {};
        if (run > 0)
            times.push_back(us);
    }
    router.stop();
    return times;
}
