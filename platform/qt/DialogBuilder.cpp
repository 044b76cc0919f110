/*
 * Turns a dialog template into a DialogWindow. The font and dialog units are fixed first. Then
 * each item becomes a control in template order; each control is sized in pixels, given its id,
 * focus policy and enabled state, and watched for the dialog's keys. An item of an unknown class
 * makes no control but keeps its slot, so controls stay indexed like the template's items. Last,
 * labels are linked to the text fields they stand before.
 */
#include "platform/qt/DialogBuilder.h"

#include "platform/Icons.h"
#include "platform/qt/Accessibility.h"
#include "platform/qt/AddressEdit.h"
#include "platform/qt/Controls.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/IconHandle.h"
#include "platform/qt/LogPane.h"
#include "platform/qt/QtHandles.h"

#include <QApplication>
#include <QFontMetrics>

#include <cstring>
#include <vector>

namespace {

bool IsClass(const DLGITEMTEMPLATE& item, const char* windowClass) {
    return std::strcmp(item.windowClass, windowClass) == 0;
}

QWidget* MakeStatic(const DLGITEMTEMPLATE& item, QWidget* parent) {
    // The item's text names the icon resource; if no icon loads, the label stays empty.
    if ((item.style & SS_TYPEMASK) == SS_ICON) {
        auto* label = new QLabel(parent);
        if (HICON icon = LoadIcon(AfxGetResourceHandle(), item.text))
            label->setPixmap(icon->large);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    // SS_NOPREFIX shows ampersands as they are instead of taking them as mnemonic marks.
    auto* label = new StaticText(parent, (item.style & SS_NOPREFIX) != 0);
    const Qt::Alignment horizontal =
        (item.style & SS_TYPEMASK) == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setWindowText(item.text ? item.text : "");
    return label;
}

QWidget* MakeControl(const DLGITEMTEMPLATE& item, DialogWindow* window) {
    // No text, or an integer resource id in its place, gives an empty string.
    const std::string text = item.text && !IS_INTRESOURCE(item.text) ? item.text : "";
    if (IsClass(item, WC_BUTTON)) {
        auto* button = new PushButton(window);
        // Only the template's default push button answers Enter; a button does not become default
        // by taking the focus.
        button->setAutoDefault(false);
        button->setWindowText(text);
        // The button type sits in the style's low four bits.
        if ((item.style & 0x0F) == BS_DEFPUSHBUTTON) {
            button->setDefault(true);
            window->setDefaultButton(item.id);
        }
        const int id = item.id;
        // The lambda runs after this call returns, so it holds its own copy of the id rather than
        // a reference into the template.
        QObject::connect(button, &QPushButton::clicked, window,
                         [window, id] { window->command(id); });
        return button;
    }
    if (IsClass(item, WC_EDIT)) {
        if ((item.style & ES_MULTILINE) != 0) {
            // A multiline edit becomes a read-only log pane.
            auto* pane = new LogPane(window);
            pane->setWindowText(text);
            return pane;
        }
        auto* field = new EditField(window);
        field->setWindowText(text);
        return field;
    }
    if (IsClass(item, WC_IPADDRESS))
        return new AddressEdit(window); // its template text is never shown
    if (IsClass(item, WC_STATIC))
        return MakeStatic(item, window);
    // The caller keeps a null slot for this item and skips it.
    return nullptr;
}

// Only these controls take a label's name.
bool TakesTypedText(const QWidget* control) {
    return dynamic_cast<const EditField*>(control) != nullptr ||
           dynamic_cast<const AddressEdit*>(control) != nullptr;
}

// The template's labels name the fields they stand before: a static text that ends at most a
// few units to the left of a field on the same line is that field's label, for a screen
// reader as for the eye.
void LinkLabels(const DLGTEMPLATE& tmpl, const std::vector<QWidget*>& controls) {
    // Gaps are in template units, not pixels: a label at x 10 with cx 40 ends at 50, so a field at
    // x 55 (gap 5) qualifies and one at x 45 (gap -5) does not. Lines match when the two vertical
    // spans overlap, e.g. y 10..20 and 18..30. The first matching field in template order wins.
    constexpr int kMaxGap = 8;
    for (std::size_t l = 0; l < tmpl.itemCount; ++l) {
        auto* label = dynamic_cast<StaticText*>(controls[l]);
        if (label == nullptr)
            continue;
        const DLGITEMTEMPLATE& labelItem = tmpl.items[l];
        for (std::size_t f = 0; f < tmpl.itemCount; ++f) {
            if (controls[f] == nullptr || !TakesTypedText(controls[f]))
                continue;
            const DLGITEMTEMPLATE& field = tmpl.items[f];
            const int gap = field.x - (labelItem.x + labelItem.cx);
            const bool sameLine =
                labelItem.y < field.y + field.cy && field.y < labelItem.y + labelItem.cy;
            if (gap >= 0 && gap <= kMaxGap && sameLine) {
                label->labelFor(controls[f]);
                break;
            }
        }
    }
}

} // namespace

// The 52 letters span twice 26 average widths, so (width / 26 + 1) / 2 rounds the average: width
// 338 gives 13, then 7.
DialogUnits DialogUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogUnits{(width / 26 + 1) / 2, metrics.height()};
}

QFont DialogFontOf(const DLGTEMPLATE& tmpl) {
    QFont font = QApplication::font();
    // A point size of 0 or less keeps the desktop's size.
    if (tmpl.pointSize > 0)
        font.setPointSize(tmpl.pointSize);
    return font;
}

DialogWindow* BuildDialogWindow(const DLGTEMPLATE& tmpl, QWidget* owner) {
    // With only the title and close hints customized in, the frame has no minimize or maximize
    // button.
    Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    InstallAccessibleRoles();
    auto* window = new DialogWindow(owner, flags);
    const QFont font = DialogFontOf(tmpl);
    window->setFont(font);
    const DialogUnits units = DialogUnitsOf(font);
    window->setWindowTitle(FromText(tmpl.caption ? tmpl.caption : ""));
    // A modal frame does not resize.
    window->setFixedSize(units.toX(tmpl.cx), units.toY(tmpl.cy));

    // One slot per template item, null where no control was made.
    std::vector<QWidget*> controls(tmpl.itemCount, nullptr);
    for (std::size_t i = 0; i < tmpl.itemCount; ++i) {
        const DLGITEMTEMPLATE& item = tmpl.items[i];
        QWidget* control = MakeControl(item, window);
        controls[i] = control;
        if (control == nullptr)
            continue;
        // DialogWindow finds the default button by this id.
        control->setProperty(kControlIdProperty, item.id);
        // With cx 7 and cy 16, x 50 becomes (350 + 2) / 4 = 88 pixels and y 14 becomes (224 + 4) /
        // 8 = 28.
        control->setGeometry(units.toX(item.x), units.toY(item.y), units.toX(item.cx),
                             units.toY(item.cy));
        // Template order is tab order: controls are made in it. Controls without a tab stop
        // still take the focus from a click, so that their text can be selected.
        if ((item.style & WS_TABSTOP) == 0 && !control->focusProxy())
            control->setFocusPolicy(qobject_cast<QLabel*>(control) ? Qt::NoFocus : Qt::ClickFocus);
        else if (!control->focusProxy())
            control->setFocusPolicy(Qt::StrongFocus);
        control->setEnabled((item.style & WS_DISABLED) == 0);
        // Only children that exist now are filtered, so this comes after the control is complete.
        window->watchKeysOf(control);
    }
    // This waits until all controls exist, since a label may come before or after its field in the
    // template.
    LinkLabels(tmpl, controls);
    return window;
}
