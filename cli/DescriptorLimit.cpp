/*
 * Finds how many file descriptors the process may open and how many it holds now, reading the
 * system's values under /proc.
 */
#include "cli/DescriptorLimit.h"

#include <dirent.h>
#include <sys/resource.h>

#include <fstream>

namespace {

// The most a process may ever open, whatever its hard limit says.
long long SystemCeiling() {
    long long nCeiling = 0;
    // Stays 0 when the file cannot be read, and a ceiling of 0 is then ignored.
    std::ifstream("/proc/sys/fs/nr_open") >> nCeiling;
    return nCeiling;
}

} // namespace

long long RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        const long long nCeiling = SystemCeiling();
        // An unlimited or too-large hard limit is capped at the system ceiling before the soft
        // limit is raised to it.
        if (nCeiling > 0 &&
            (limit.rlim_max == RLIM_INFINITY || static_cast<long long>(limit.rlim_max) > nCeiling))
            raised.rlim_cur = static_cast<rlim_t>(nCeiling);
        // The limit is only ever raised, never lowered.
        if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // An unlimited soft limit is reported as the system ceiling.
    return limit.rlim_cur == RLIM_INFINITY ? SystemCeiling()
                                           : static_cast<long long>(limit.rlim_cur);
}

int CountOpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return 3;
    int nCount = 0;
    while (const dirent* entry = readdir(folder))
        nCount += entry->d_name[0] != '.';
    closedir(folder);
    // Less the one that reads the folder.
    return nCount - 1;
}
