#pragma once
// The application: starts the socket layer, finds the firmware image and runs the main window.
#include "platform/AfxWin.h"

class CFirmwareApp : public CWinApp {
public:
    CFirmwareApp();

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CFirmwareApp theApp;
