// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal to the platform layer and to test helpers (it includes Qt): what the handles stand
// for. A window handle is its widget; text crosses between the system's 8-bit strings and Qt
// as UTF-8.
#include "platform/WinUser.h"

#include <QString>
#include <QWidget>

#include <string>

inline QWidget* WidgetFromHandle(HWND hWnd) {
    return reinterpret_cast<QWidget*>(hWnd);
}
inline HWND HandleFromWidget(QWidget* widget) {
    return reinterpret_cast<HWND>(widget);
}

inline QString FromText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToText(const QString& text) {
    return text.toUtf8().toStdString();
}

// The property that holds a control's identifier within its dialog.
inline constexpr const char* kControlIdProperty = "controlId";
