#pragma once
// Whoever answers the router's prompts during a login: the operator in a dialog, answers given
// beforehand or typed on the terminal, or a test.
#include "platform/CString.h"
#include "platform/WinTypes.h"

class IPromptOwner {
public:
    // The answer to the prompt with this label. FALSE when none is given.
    virtual BOOL AskOperator(LPCTSTR lpszLabel, CString& strAnswer) = 0;

protected:
    ~IPromptOwner() = default;
};
