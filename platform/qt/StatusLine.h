// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: the widget of CStatusBar, a label and, at its right end, a progress bar.
#include "platform/qt/WindowControl.h"

#include <QWidget>

class QLabel;
class QProgressBar;

class StatusLine : public QWidget, public WindowControl {
    Q_OBJECT

public:
    // margin: the dialog's own margin, so that the text lines up with the controls above.
    StatusLine(QWidget* parent, int margin);

    std::string windowText() const override { return m_text; }
    void setWindowText(const std::string& text) override;

    void setWarning(bool warning);
    bool warning() const { return m_bWarning; }
    void setProgress(int position, int range);
    void hideProgress();
    bool progressShown() const;
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* label() const { return m_label; }
    // Two rows of text, or the progress bar if that is taller.
    int fittingHeight() const;

signals:
    // After the shown text has changed, the warning colour and the progress bar included.
    void textChanged(const QString& text);

private:
    std::string m_text;
    bool m_bWarning = false;
    QLabel* m_label;
    QProgressBar* m_progress;
};
