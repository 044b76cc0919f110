// What the program's window is measured against: plain Qt dialogs of the window's size, run
// modally as the program runs its window, and closed after their first frame.
//   bare-qt-dialog             an empty dialog
//   bare-qt-dialog --controls  the window's controls, made and placed by hand in plain Qt
#include "first_frame.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>

namespace {

void add_controls(QDialog& dialog) {
    dialog.setWindowTitle(QStringLiteral("QRV508 D8161"));
    auto* label = new QLabel(QStringLiteral("Address :"), &dialog);
    label->setGeometry(0, 29, 125, 19);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int octet = 0; octet < 4; ++octet) {
        auto* field = new QLineEdit(&dialog);
        field->setMaxLength(3);
        field->setGeometry(138 + octet * 62, 24, 58, 28);
    }
    const char* const names[] = {"Search", "Update", "Exit"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(names[i]), &dialog);
        button->setGeometry(13 + i * 125, 71, 125, 33);
        button->setDefault(i == 1);
    }
    auto* log = new QPlainTextEdit(&dialog);
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setGeometry(13, 119, 400, 226);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.resize(423, 356);
    if (argc > 1 && std::strcmp(argv[1], "--controls") == 0)
        add_controls(dialog);
    upload_bench::after_first_frame([&] { dialog.reject(); });
    dialog.exec();
    return 0;
}
