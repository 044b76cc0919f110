/*
 * Ignores SIGPIPE process-wide; FALSE only when signal() itself fails.
 */
#include "platform/AfxSocketInit.h"

#include <csignal>

BOOL AfxSocketInit() {
    return std::signal(SIGPIPE, SIG_IGN) == SIG_ERR ? FALSE : TRUE;
}
