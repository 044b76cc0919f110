#include "cli/ConsoleRun.h"

#include "cli/Console.h"
#include "cli/DescriptorLimit.h"
#include "cli/EarlierRun.h"
#include "cli/FleetRun.h"
#include "cli/PromptAnswers.h"
#include "cli/RouterLogFile.h"
#include "cli/SearchRun.h"
#include "cli/SummaryFile.h"
#include "cli/TargetList.h"
#include "platform/AfxSocketInit.h"
#include "platform/HostAddresses.h"
#include "platform/TerminationSignals.h"
#include "platform/WinApp.h"
#include "res/FirmwareIdentity.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_ARGUMENT = 2;

void PrintBadArgument(const std::string& strError) {
    std::fprintf(stderr, "movaran: %s\n%s\n", strError.c_str(), CommandLineUsage().c_str());
}

void PrintVersion() {
    const CFirmwareIdentity& image = GetFirmwareIdentity();
    std::printf("movaran %s\n", MOVARAN_VERSION);
    std::printf("Firmware image: %lu bytes, SHA-256 %s\n", static_cast<unsigned long>(image.nSize),
                image.strSha256.c_str());
    std::printf("%s\n", image.bTestImage
                            ? "This is the generated test image, not firmware: never write it to "
                              "a device."
                            : "This is the image the program was built with, not the test image.");
}

// Everything an update needs that can be checked before any router is contacted: the routers'
// addresses, the answers to the prompts, where the logs and the summary go. False, with the
// reason, when something is known to fail.
struct CUpdatePlan {
    std::vector<DWORD> addresses;
    CPromptAnswers answers;
    CSummaryFile summary;

    bool Prepare(const CCommandLine& commandLine, std::string& strWhy) {
        std::vector<std::string> warnings;
        // Standard input may keep the program waiting: a signal must still end it then.
        const bool bFromInput = commandLine.m_strTargets == "-";
        LetTerminationSignalsThrough(bFromInput);
        const bool bCollected = CollectTargets(commandLine, addresses, warnings, strWhy);
        LetTerminationSignalsThrough(false);
        if (!bCollected)
            return false;
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "movaran: %s\n", warning.c_str());
        if (addresses.empty()) {
            strWhy = "the targets list names no router";
            return false;
        }
        if (commandLine.m_bUser)
            answers.SetUser(commandLine.m_strUser);
        // A FIFO may keep the program waiting, as standard input does.
        LetTerminationSignalsThrough(true);
        const bool bRead = commandLine.m_strPasswordFile.empty() ||
                           answers.ReadPasswordFile(commandLine.m_strPasswordFile, strWhy);
        LetTerminationSignalsThrough(false);
        if (!bRead)
            return false;
        if (!answers.TakePasswordFromEnvironment(strWhy))
            return false;
        if (!commandLine.m_strLogDir.empty() && !PrepareLogDir(commandLine.m_strLogDir, strWhy))
            return false;
        if (!commandLine.m_strSummaryJson.empty() &&
            !(summary.Open(commandLine.m_strSummaryJson, commandLine.m_strPasswordFile, strWhy) &&
              summary.Probe(strWhy)))
            return false;
        // Without a terminal nothing can be asked: every router would fail at its prompt.
        const bool bTerminal = isatty(STDIN_FILENO) != 0;
        if (!bTerminal && !answers.Given(PROMPT_USER_ID)) {
            strWhy = "no --user, and no terminal to ask for the user ID on";
            return false;
        }
        if (!bTerminal && !answers.Given(PROMPT_PASSWORD)) {
            strWhy = "no password (--password-file or MOVARAN_PASSWORD), and no terminal to ask "
                     "for it on";
            return false;
        }
        // Told only when the run goes ahead: a refused run says just why it was refused.
        if (!answers.Warning().empty())
            std::fprintf(stderr, "movaran: %s\n", answers.Warning().c_str());
        return true;
    }
};

// Raises the open-file limit as far as it goes, and cuts --jobs to the routers whose
// descriptors fit under it, saying so once. With --wait-back, nWatchProbes descriptors are
// kept for probing the routers that restart.
int JobsThatFit(const CCommandLine& commandLine, const CRouterSettings& router,
                std::size_t nRouters, int& nWatchProbes) {
    const long long nLimit = RaiseOpenFileLimit();
    const int nPerRouter = DescriptorsPerRouter(router);
    const int nOpen = CountOpenDescriptors();
    nWatchProbes = commandLine.m_nWaitBackS > 0 ? WatchProbesThatFit(nLimit, nOpen) : 0;
    const int nFit = RoutersThatFit(nLimit - nWatchProbes, nOpen, nPerRouter);
    const std::size_t nWanted = std::min<std::size_t>(commandLine.m_nJobs, nRouters);
    if (nWanted <= static_cast<std::size_t>(nFit))
        return commandLine.m_nJobs;
    const std::string beside =
        nWatchProbes > 0 ? ", beside " + std::to_string(nWatchProbes) + " for watching restarts"
                         : "";
    std::fprintf(stderr,
                 "movaran: --jobs %d is cut to %d: the open-file limit (%lld) leaves room for "
                 "%d routers at once, %d descriptors each%s\n",
                 commandLine.m_nJobs, nFit, nLimit, nFit, nPerRouter, beside.c_str());
    return nFit;
}

// What resuming found, on standard error.
void TellEarlierRun(const CCommandLine& commandLine, const CEarlierRun& earlier, std::size_t nTaken,
                    std::size_t nRouters) {
    const std::string& path = commandLine.m_strSummaryJson;
    if (!earlier.bFound) {
        std::fprintf(stderr, "movaran: no summary at %s yet: every router is updated\n",
                     path.c_str());
        return;
    }
    std::fprintf(stderr,
                 "movaran: %zu of %zu %s finished with this image%s in the run that %s records "
                 "(%s): not contacted\n",
                 nTaken, nRouters, nRouters == 1 ? "router" : "routers",
                 commandLine.m_nWaitBackS > 0 ? " and came back" : "", path.c_str(),
                 earlier.strState.c_str());
}

void RunUpdate(const CCommandLine& commandLine, CUpdatePlan& plan) {
    // Read before this run's first record replaces it; a summary that cannot be gone on with
    // stops the run before any router is contacted.
    CEarlierRun earlier;
    if (commandLine.m_bResume) {
        std::string why;
        if (plan.summary.IsStream())
            why = "cannot resume from " + commandLine.m_strSummaryJson +
                  ": it is a stream, which holds no earlier run";
        if (!why.empty() || !ReadEarlierRun(commandLine.m_strSummaryJson, GetFirmwareIdentity(),
                                            commandLine.m_nWaitBackS > 0, earlier, why)) {
            PrintBadArgument(why);
            PostQuitMessage(EXIT_BAD_ARGUMENT);
            return;
        }
    }
    if (GetFirmwareIdentity().bTestImage)
        std::fprintf(stderr, "movaran: this build carries the generated test image, not "
                             "firmware: never write it to a device\n");
    CFleetSettings settings;
    settings.router.pAnswers = &plan.answers;
    settings.router.nStallTimeoutS = commandLine.m_nStallTimeoutS;
    settings.router.strLogDir = commandLine.m_strLogDir;
    settings.router.strInterface = commandLine.m_strInterface;
    settings.router.eRetransmit = commandLine.m_eRetransmit;
    settings.nJobs =
        JobsThatFit(commandLine, settings.router, plan.addresses.size(), settings.nWatchProbes);
    settings.nMaxFailures = commandLine.m_nMaxFailures;
    settings.nWaitBackS = commandLine.m_nWaitBackS;

    CConsole console(plan.addresses.size() > 1);
    CFleetRun fleet(plan.addresses, settings, console,
                    plan.summary.IsOpen() ? &plan.summary : nullptr);
    if (commandLine.m_bResume)
        TellEarlierRun(commandLine, earlier, fleet.TakeEarlierRun(earlier.finished),
                       plan.addresses.size());
    // The signals held since the start wait until the first summary is there to say so.
    CatchTerminationSignals(&fleet);
    std::string why;
    if (!fleet.WriteFirstSummary(why)) {
        ReleaseTerminationSignals();
        PrintBadArgument(why);
        PostQuitMessage(EXIT_BAD_ARGUMENT);
        return;
    }
    DeliverCaughtSignals();
    // Asked once, before any router is contacted, and used for every router. A signal at the
    // prompt ends the prompt and comes through here.
    if (!fleet.Finished()) {
        plan.answers.AskMissing();
        DeliverCaughtSignals();
        // Stopped at a prompt, with the record written: the process ends by the signal, as a
        // program interrupted while it asks does, so that a script that ran it stops too.
        if (fleet.Finished()) {
            ReleaseTerminationSignals();
            raise(fleet.Signal());
            return;
        }
    }
    if (!fleet.Finished()) {
        fleet.Start();
        // The quit may already have been asked for, before the loop ran.
        if (!fleet.Finished())
            AfxGetApp()->Run();
    }
    // The summary has the exit status: a signal from now on must not make it untrue.
    ReleaseTerminationSignals(FALSE);
}

} // namespace

void RunCommandLine(const CCommandLine& commandLine, const std::function<bool()>& loadImage) {
    switch (commandLine.m_eCommand) {
    case ECommand::Invalid:
        PrintBadArgument(commandLine.m_strError);
        PostQuitMessage(EXIT_BAD_ARGUMENT);
        return;
    case ECommand::Help:
        std::printf("%s", CommandLineHelp().c_str());
        return;
    default:
        break;
    }
    // Only an update has a record to keep true; everything else ends on a signal as before.
    if (commandLine.m_eCommand != ECommand::Update)
        ReleaseTerminationSignals();

    if (!commandLine.m_strInterface.empty() && !InterfaceExists(commandLine.m_strInterface)) {
        PrintBadArgument("no network interface named " + commandLine.m_strInterface);
        PostQuitMessage(EXIT_BAD_ARGUMENT);
        return;
    }
    CUpdatePlan plan;
    std::string why;
    if (commandLine.m_eCommand == ECommand::Update && !plan.Prepare(commandLine, why)) {
        PrintBadArgument(why);
        PostQuitMessage(EXIT_BAD_ARGUMENT);
        return;
    }
    if (!loadImage()) {
        std::fprintf(stderr, "movaran: the firmware image is missing from the program\n");
        PostQuitMessage(EXIT_FAILED);
        return;
    }
    if (commandLine.m_eCommand == ECommand::Version) {
        PrintVersion();
        return;
    }
    if (!AfxSocketInit()) {
        std::fprintf(stderr, "movaran: the socket layer could not be started\n");
        PostQuitMessage(EXIT_FAILED);
        return;
    }
    if (commandLine.m_eCommand == ECommand::Update) {
        RunUpdate(commandLine, plan);
        return;
    }
    CConsole console(false);
    CSearchRun search(commandLine.m_bAll, commandLine.m_strInterface, console);
    if (!search.Start()) {
        PostQuitMessage(EXIT_FAILED);
        return;
    }
    AfxGetApp()->Run();
}
