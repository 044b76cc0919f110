#pragma once
// The summary of an earlier run, read to go on with it (--resume): which routers it shows
// finished with the image this program carries, in whatever state the run was left (ended,
// interrupted, or running when it was killed). Read before this run's first record replaces it.
#include "cli/UpdateSummary.h"
#include "res/FirmwareIdentity.h"

#include <string>
#include <vector>

struct CEarlierRun {
    bool bFound = false;  // false: nothing at the path yet, no router finished
    std::string strState; // the run's state as recorded
    // The routers that finished, as that run recorded them (and, when asked for, came back
    // from their restart), in its order.
    std::vector<CRouterResult> finished;
};

// False, with a reason that names the file, when the path holds something other than a
// summary this program wrote for this image: unreadable, not a regular file, cut off, not
// JSON, not a summary, or a summary of another image. bBack: only routers seen back count.
bool ReadEarlierRun(const std::string& strPath, const CFirmwareIdentity& image, bool bBack,
                    CEarlierRun& earlier, std::string& strWhy);
