// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: an icon handle points at one of these.
#include "platform/WinUser.h"

#include <QIcon>
#include <QPixmap>

struct HICON__ {
    QPixmap large;
    QPixmap small;
    QIcon icon;
};
