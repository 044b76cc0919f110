#pragma once
// Whether an owner's attempt is under way, for an owner that must notice a report coming after
// the attempt's end: the sockets send none, so one is a fault of the program, counted here and
// never taken as part of the attempt.
class CAttemptWatch {
public:
    void Begin() { m_bOpen = true; }
    // false when the attempt had ended already.
    bool End();
    bool IsOpen() const { return m_bOpen; }
    // Whether a report belongs to the attempt under way; one that comes after its end is
    // counted instead.
    bool Take();
    int GetLateReports() const { return m_nLateReports; }

private:
    bool m_bOpen = false;
    int m_nLateReports = 0;
};
