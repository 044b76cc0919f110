/*
 * Declares the table-driven dispatch that CCmdTarget::OnWndMsg walks. DECLARE_MESSAGE_MAP goes in
 * a class. BEGIN_MESSAGE_MAP and END_MESSAGE_MAP go around ON_ macros in one source file and
 * define a static entry array plus a map that points to the base class's map, so a lookup goes
 * from the most derived class down to CCmdTarget. Each ON_ macro expands to an entry whose
 * captureless lambda casts the target back to the class and calls its member.
 */
#pragma once
// Message maps: each class lists the messages it handles, one line per message, control and
// handler; a message no class of the chain handles goes to the window's default processing.
#include "platform/WinUser.h"

class CCmdTarget;
using AFX_PMSG = LRESULT (*)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode; // notification code of a WM_COMMAND
    UINT nID;   // control or command identifier of a WM_COMMAND
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    // Null only in CCmdTarget's own map, where the walk stops.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Runs the first handler for the message along the chain of maps; FALSE when none.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    // Virtual so that OnWndMsg, called through a base pointer, starts at the most derived class's
    // map. GetThisMessageMap is static so that a derived map can name its base's.
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

// ThisClass lets the ON_ lambdas cast to the class. TheBaseClass::GetThisMessageMap resolves to
// the nearest base that declares a map, because a class without DECLARE_MESSAGE_MAP inherits that
// name.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

// Ends the array with the null-handler entry that OnWndMsg stops at, and closes the function
// BEGIN_MESSAGE_MAP opened, so the two must pair up in the same file.
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, nullptr }                                                                           \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]};   \
    return &messageMap;                                                                            \
    }

// Matches only BN_CLICKED from this id, so a WM_COMMAND with another notification code finds no
// entry here. The member's result is dropped and 0 returned.
#define ON_COMMAND(id, memberFxn)                                                                  \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(p)->memberFxn();                                                  \
         return 0;                                                                                 \
     }},

#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)

// Passes wParam as the command type and lParam unchanged.
#define ON_WM_SYSCOMMAND()                                                                         \
    {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {                       \
         static_cast<ThisClass*>(p)->OnSysCommand(static_cast<UINT>(w), l);                        \
         return 0;                                                                                 \
     }},

#define ON_WM_PAINT()                                                                              \
    {WM_PAINT, 0, 0, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                \
         static_cast<ThisClass*>(p)->OnPaint();                                                    \
         return 0;                                                                                 \
     }},

// The only entry whose result matters: the icon handle from OnQueryDragIcon goes back as the
// LRESULT.
#define ON_WM_QUERYDRAGICON()                                                                      \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                        \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(p)->OnQueryDragIcon());          \
     }},

#define ON_WM_DESTROY()                                                                            \
    {WM_DESTROY, 0, 0, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                              \
         static_cast<ThisClass*>(p)->OnDestroy();                                                  \
         return 0;                                                                                 \
     }},

// wParam, non-zero when the session is ending, becomes OnEndSession's BOOL.
#define ON_WM_ENDSESSION()                                                                         \
    {WM_ENDSESSION, 0, 0, [](CCmdTarget* p, WPARAM w, LPARAM) -> LRESULT {                         \
         static_cast<ThisClass*>(p)->OnEndSession(static_cast<BOOL>(w));                           \
         return 0;                                                                                 \
     }},
