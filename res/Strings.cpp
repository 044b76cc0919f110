// The string table.
#include "platform/StringTable.h"
#include "res/resource.h"

namespace {

const AfxStringResource kAboutBox(IDS_ABOUTBOX, "&About Movaran...");
const AfxStringResource kSocketsInitFailed(IDP_SOCKETS_INIT_FAILED,
                                           "Windows sockets initialization failed.");

} // namespace
