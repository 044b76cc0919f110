// Icon 128, the router glyph, in its two sizes.
#include "platform/Icons.h"
#include "res/resource.h"

namespace {

#include "res/icons/router16.xpm"
#include "res/icons/router32.xpm"

const AfxIconImages kImages = {router32_xpm, router16_xpm};
const AfxResource kResource(RT_ICON_GROUP, MAKEINTRESOURCE(IDR_MAINFRAME), &kImages,
                            sizeof kImages);

} // namespace
