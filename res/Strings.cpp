// The string table.
#include "platform/StringTable.h"
#include "res/resource.h"

namespace {

// The ampersand marks the menu item's mnemonic letter.
const AfxStringResource ABOUT_BOX(IDS_ABOUTBOX, "&About Movaran...");
const AfxStringResource SOCKETS_INIT_FAILED(IDP_SOCKETS_INIT_FAILED,
                                            "Windows sockets initialization failed.");

} // namespace
