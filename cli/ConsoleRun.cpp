#include "cli/ConsoleRun.h"

#include "cli/ConsoleOwner.h"
#include "cli/PromptAnswers.h"
#include "platform/AfxWin.h"
#include "res/FirmwareIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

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

    CPromptAnswers answers;
    if (commandLine.m_eCommand == ECommand::Update) {
        if (commandLine.m_bUser)
            answers.SetUser(commandLine.m_strUser);
        std::string why;
        if (!commandLine.m_strPasswordFile.empty() &&
            !answers.ReadPasswordFile(commandLine.m_strPasswordFile, why)) {
            PrintBadArgument(why);
            PostQuitMessage(EXIT_BAD_ARGUMENT);
            return;
        }
        answers.TakePasswordFromEnvironment();
        // Better to learn it now than after every router has been updated.
        if (!commandLine.m_strSummaryJson.empty() &&
            !std::ofstream(commandLine.m_strSummaryJson, std::ios::app)) {
            PrintBadArgument("cannot write the summary to " + commandLine.m_strSummaryJson + ": " +
                             std::strerror(errno));
            PostQuitMessage(EXIT_BAD_ARGUMENT);
            return;
        }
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
    if (commandLine.m_eCommand == ECommand::Update && GetFirmwareIdentity().bTestImage)
        std::fprintf(stderr, "movaran: this build carries the generated test image, not "
                             "firmware: never write it to a device\n");

    // The owner lives as long as its event loop, as the window does in DoModal.
    CConsoleOwner owner(commandLine, answers);
    const bool bStarted =
        commandLine.m_eCommand == ECommand::Search ? owner.StartSearch() : owner.StartUpdate();
    if (!bStarted) {
        PostQuitMessage(EXIT_FAILED);
        return;
    }
    AfxGetApp()->Run();
}
