// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: what a screen reader is told about the layer's widgets. Dialog windows are dialogs
// and the address field is a group of four octets; names set here reach the parts of a
// control that are named after it.
class QString;
class QWidget;

// Once, before the first dialog window is made.
void InstallAccessibleRoles();

// Names a control, and the parts of it that take their name from it.
void SetAccessibleNameOf(QWidget* widget, const QString& name);

// Set on a control that the program named itself: a label then no longer names it.
inline constexpr const char* kNamedByProgramProperty = "namedByProgram";
