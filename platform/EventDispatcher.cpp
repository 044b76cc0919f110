#include "platform/EventDispatcher.h"

#include <QByteArray>
#include <QtGlobal>

void ChooseEventDispatcher() {
    // GLib's loop adds its source bookkeeping to every pass, which a datagram per pass pays
    // for; nothing the program uses needs a GLib source. QT_NO_GLIB set by the user, even
    // empty, is left as it is: empty selects GLib's loop again.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}
