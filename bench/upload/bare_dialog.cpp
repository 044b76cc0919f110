// What the program's window is measured against: plain Qt dialogs of the window's size, run
// modally as the program runs its window, and closed after their first frame.
//   bare-qt-dialog             an empty dialog
//   bare-qt-dialog --controls  the window's controls and status line, made and placed by hand in
//                              plain Qt
#include "first_frame.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cstring>

namespace {

void add_controls(QDialog& dialog) {
    dialog.setWindowTitle(QStringLiteral("QRV508 D8161"));
    auto* label = new QLabel(QStringLiteral("Address :"), &dialog);
    label->setGeometry(0, 29, 125, 19);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The address: one framed field of four octets with a dot between each two.
    auto* address = new QFrame(&dialog);
    address->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    address->setBackgroundRole(QPalette::Base);
    address->setAutoFillBackground(true);
    address->setGeometry(138, 24, 244, 28);
    auto* octets = new QHBoxLayout(address);
    octets->setContentsMargins(2, 0, 2, 0);
    octets->setSpacing(0);
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0)
            octets->addWidget(new QLabel(QStringLiteral("."), address));
        auto* field = new QLineEdit(address);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        octets->addWidget(field, 1);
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
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setGeometry(13, 119, 400, 226);
    // The status line: what the window says at start, in the warning colour, and the progress
    // bar, hidden until an upload.
    auto* status = new QWidget(&dialog);
    status->setGeometry(0, 356, 423, 34);
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(8, 3, 8, 3);
    auto* text = new QLabel(
        QStringLiteral("Test image, not firmware: 1,720,313 bytes, SHA-256 23d10b22d8cc"), status);
    text->setWordWrap(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB0, 0x1C, 0x1C));
    text->setPalette(palette);
    row->addWidget(text, 1);
    auto* progress = new QProgressBar(status);
    progress->hide();
    row->addWidget(progress);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.resize(423, 356);
    if (argc > 1 && std::strcmp(argv[1], "--controls") == 0) {
        dialog.resize(423, 390);
        add_controls(dialog);
    }
    upload_bench::after_first_frame([&] { dialog.reject(); });
    dialog.exec();
    return 0;
}
