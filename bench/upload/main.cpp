// bench/upload: the firmware image to the simulated router on loopback, from the program and
// from its peers, timed by the router itself.
#include "Clients.h"

#include "app/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Each client its own address, so that nothing of one run meets the next.
const char* const kProgram = "127.0.3.200";
const char* const kCurl = "127.0.3.201";
const char* const kAtftp = "127.0.3.202";
const char* const kLimit = "127.0.3.203";
const char* const kCounting = "127.0.3.204";
const char* const kLimitApart = "127.0.3.205";

std::string WriteImageFile() {
    char path[] = "/tmp/movaran-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    ::close(fd);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(g_pFirmwareImage), g_nFirmwareSize);
    return out ? path : std::string();
}

double MedianMs(Micros times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return (n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0) / 1000.0;
}

double Report(const char* name, const Micros& times) {
    if (times.empty()) {
        std::printf("  %-16s did not run\n", name);
        return -1;
    }
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    const double median = MedianMs(times);
    std::printf("  %-16s %7.2f ms   (%.2f .. %.2f)\n", name, median, *low / 1000.0, *high / 1000.0);
    return median;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    if (!LoadEmbeddedImage()) {
        std::fprintf(stderr, "upload_bench: no firmware image in the program's resources\n");
        return 1;
    }
    const std::string file = WriteImageFile();
    if (file.empty()) {
        std::fprintf(stderr, "upload_bench: cannot write the image for the peers\n");
        return 1;
    }

    std::printf("Upload of the %u-byte image to the simulated router on loopback, timed by the "
                "router\n(write request in to last ACK out), median of %d runs (min .. max):\n",
                static_cast<unsigned>(g_nFirmwareSize), runs);
    const double program = Report("program", TimeProgram(kProgram, runs));
    const double curl = Report("curl", TimeCommand(kCurl, CurlCommand(file, kCurl), runs));
    const double atftp = Report("atftp", TimeCommand(kAtftp, AtftpCommand(file, kAtftp), runs));
    const double limit =
        Report("lock-step limit", TimeLockStepLimit(kLimit, runs, Answering::Thread));
    const double limitApart =
        Report("  two processes", TimeLockStepLimit(kLimitApart, runs, Answering::Process));
    ::unlink(file.c_str());

    const bool curlBest = curl > 0 && (atftp <= 0 || curl <= atftp);
    const double best = curlBest ? curl : atftp;
    if (program > 0 && best > 0)
        std::printf("program / best peer (%s): %.2f\n", curlBest ? "curl" : "atftp",
                    program / best);
    if (program > 0 && limit > 0)
        std::printf("program / lock-step limit: %.2f\n", program / limit);
    if (best > 0 && limitApart > 0)
        std::printf("best peer / lock-step limit in two processes: %.2f\n", best / limitApart);

    const AllocationFigures allocations = CountProgramAllocations(kCounting);
    if (allocations.packets == 0) {
        std::printf("allocations: the counted transfer did not complete\n");
        return 1;
    }
    std::printf("heap allocations per DATA packet (%u packets): %.2f in the upload's handlers "
                "(%llu in %u of %u calls), %.2f on the whole UI thread\n",
                allocations.packets, allocations.handlers,
                static_cast<unsigned long long>(allocations.handlerAllocations),
                allocations.handlerCallsThatAllocated, allocations.handlerCalls,
                allocations.uiThread);
    return program > 0 ? 0 : 1;
}
