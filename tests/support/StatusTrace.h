#pragma once
// Every text a main window's status line shows, in order, with what the line looked like at
// that moment: its warning colour and its progress bar.
//
//   StatusTrace trace(window);  records from now on
//   trace.Texts()               the texts shown since, each change once
//   trace.Shots()               the same with the colour and the progress bar
//   trace.Last()                the latest shot (an empty one before any change)
//   StatusOf(window)            the line as it stands now
#include <QObject>
#include <QWidget>

#include <string>
#include <vector>

namespace movaran::test {

struct StatusShot {
    std::string text;
    bool warning = false;
    bool progressShown = false;
    int progressValue = 0;
    int progressMaximum = 0;
};

StatusShot StatusOf(QWidget* window);

class StatusTrace {
public:
    explicit StatusTrace(QWidget* window);
    ~StatusTrace();
    StatusTrace(const StatusTrace&) = delete;
    StatusTrace& operator=(const StatusTrace&) = delete;

    const std::vector<StatusShot>& Shots() const { return m_shots; }
    std::vector<std::string> Texts() const;
    StatusShot Last() const { return m_shots.empty() ? StatusShot{} : m_shots.back(); }

private:
    std::vector<StatusShot> m_shots;
    QMetaObject::Connection m_connection;
};

} // namespace movaran::test
