// Icon 128, the router glyph, in its two sizes.
#include "platform/Icons.h"
#include "res/resource.h"

namespace {

#include "res/icons/router16.xpm"
#include "res/icons/router32.xpm"

const AfxIconImages IMAGES = {router32_xpm, router16_xpm};
const AfxResource RESOURCE(RT_ICON_GROUP, MAKEINTRESOURCE(IDR_MAINFRAME), &IMAGES, sizeof IMAGES);

} // namespace
