/*
 * Runs the router update's main window: Search hands the discovery socket a search, Update starts
 * a login through the login socket, and StartUpload sends the TFTP write request through the
 * upload socket. The sockets call back through the owner interfaces to write the log pane, ask the
 * operator, report steps on the status bar and give the controls back. While an operation runs
 * only Exit stays enabled. m_dwRouterAddress and m_bUploading carry the router and the upload
 * state between callbacks and OnEndSession.
 */
#include "ui/FirmwareDlg.h"

#include "net/TransferCancel.h"
#include "ui/AboutDlg.h"
#include "ui/InputDlg.h"

#include <arpa/inet.h>

namespace {

// From the prompt that lets the login go on to the end of the upload, the window's pixels may
// follow its texts by up to one progress report: a transfer in lock-step is not made to wait
// for the window to be drawn again behind a closing prompt, nor for every report.
constexpr UINT REDRAW_LAG_MS = 50;

} // namespace

BEGIN_MESSAGE_MAP(CFirmwareDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_UPDATE, OnUpdate)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SEARCH, OnSearch)
ON_WM_ENDSESSION()
END_MESSAGE_MAP()

CFirmwareDlg::CFirmwareDlg(CWnd* pParent) : CDialog(IDD, pParent) {
    m_hIcon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
    // Each socket reports to its owner through m_pOwner; set in the constructor, it is in place
    // before OnInitDialog creates the sockets.
    m_uploadSocket.m_pOwner = this;
    m_discoverySocket.m_pOwner = this;
    m_loginSocket.m_pOwner = this;
}

void CFirmwareDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ADDRESS, m_address);
    DDX_Text(pDX, IDC_LOG, m_strLog);
}

BOOL CFirmwareDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        AfxLoadString(IDS_ABOUTBOX, strAboutMenu);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    if (CWnd* pLog = GetDlgItem(IDC_LOG))
        pLog->SetAccessibleName("Router log");
    if (m_statusBar.Create(this)) {
        m_statusBar.SetAccessibleName("Status");
        m_statusBar.SetProgressName("Upload progress");
        ShowStatus(ImageStatus(GetFirmwareIdentity()));
    }

    const long lEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    // Port 0 lets the system pick the local port; a socket that cannot be created ends the setup
    // here.
    if (!m_uploadSocket.Create(0, SOCK_DGRAM, lEvents, nullptr))
        return FALSE;
    if (!m_discoverySocket.Create(0, SOCK_DGRAM, lEvents, nullptr))
        return FALSE;
    // Datagrams to a broadcast address are refused without SO_BROADCAST, and the setup succeeds
    // only if the option is set.
    const int nBroadcast = 1;
    return setsockopt(m_discoverySocket, SOL_SOCKET, SO_BROADCAST, &nBroadcast,
                      sizeof nBroadcast) != SOCKET_ERROR;
}

void CFirmwareDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // The system uses the low four bits of nID, so they are masked off before comparing.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CFirmwareDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        // Centres the icon: a 40-pixel client width and a 32-pixel icon give x = (40 - 32 + 1) / 2
        // = 4.
        const int x = (rect.right - rect.left - cxIcon + 1) / 2;
        const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CFirmwareDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CFirmwareDlg::OnDestroy() {
    CDialog::OnDestroy();
}

void CFirmwareDlg::ClearLog() {
    if (CWnd* pLog = GetDlgItem(IDC_LOG))
        pLog->SetWindowText("");
}

void CFirmwareDlg::AppendText(LPCTSTR lpszText) {
    AppendToLog(lpszText ? lpszText : "");
    ScrollLogToEnd();
}

void CFirmwareDlg::AppendLine(LPCTSTR lpszText) {
    CString strLine = lpszText ? lpszText : "";
    strLine += "\r\n";
    AppendToLog(strLine);
    ScrollLogToEnd();
}

// The pane keeps the log; m_strLog takes it at Exit. Copying the whole log out of the pane and
// back at every append would make a talkative router slow the window to a halt.
void CFirmwareDlg::AppendToLog(LPCTSTR lpszText) {
    if (CWnd* pLog = GetDlgItem(IDC_LOG)) {
        const int nEnd = pLog->GetWindowTextLength();
        // Putting the caret at the end and replacing the empty selection inserts the text without
        // reading the pane back.
        pLog->SendMessage(EM_SETSEL, nEnd, nEnd);
        pLog->SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(lpszText));
    }
}

void CFirmwareDlg::ScrollLogToEnd() {
    if (CWnd* pLog = GetDlgItem(IDC_LOG)) {
        const LRESULT nLines = pLog->SendMessage(EM_GETLINECOUNT);
        pLog->SendMessage(EM_LINESCROLL, 0, nLines);
    }
}

void CFirmwareDlg::EnableControls(bool bAddress, bool bSearch, bool bUpdate, bool bExit) {
    const struct {
        int nID;
        bool bEnable;
    } controls[] = {
        {IDC_ADDRESS, bAddress}, {IDC_SEARCH, bSearch}, {IDC_UPDATE, bUpdate}, {IDOK, bExit}};
    for (const auto& control : controls)
        if (CWnd* pControl = GetDlgItem(control.nID))
            pControl->EnableWindow(control.bEnable ? TRUE : FALSE);
}

void CFirmwareDlg::RestoreControls() {
    EnableControls(true, true, true, true);
}

void CFirmwareDlg::AttemptEnded() {
    // Cleared so that a later end of session does not cancel a transfer that has already ended.
    m_bUploading = false;
    RestoreControls();
    // A lag of 0, as for an upload's outcome, lets the restored controls be drawn at once.
    PaceRedraw(0);
}

void CFirmwareDlg::ShowFoundAddress(DWORD dwAddress) {
    // An address of 0 while NoProbeLeft holds reports its reason, rather than that no router
    // answered.
    if (dwAddress == 0 && m_discoverySocket.NoProbeLeft())
        ShowStatus(SearchUnsentStatus(m_discoverySocket.NoProbeLeftReason()));
    else
        ShowStatus(SearchEndStatus(ntohl(dwAddress)));
    // The socket gives network order; the field takes host order, and even 0 is written into it.
    m_address.SetAddress(ntohl(dwAddress));
    EnableControls(true, true, true, true);
}

void CFirmwareDlg::OnUpdate() {
    DWORD dwAddress = 0;
    m_address.GetAddress(dwAddress);
    EnableControls(false, false, false, true);
    m_dwRouterAddress = dwAddress;
    m_statusBar.HideProgress();
    ShowStatus(ConnectingStatus(dwAddress));
    // A login that fails at once gives the controls back here; otherwise AttemptEnded does when
    // the attempt ends.
    if (!m_loginSocket.Login(dwAddress))
        RestoreControls();
}

void CFirmwareDlg::StartUpload() {
    DWORD dwAddress = 0;
    m_address.GetAddress(dwAddress);
    ShowStatus(WriteRequestStatus(dwAddress));
    PaceRedraw(REDRAW_LAG_MS);
    // Set before the request goes out, so that an end of session before the router answers still
    // cancels the transfer.
    m_bUploading = true;
    m_uploadSocket.SendWriteRequest(dwAddress);
}

void CFirmwareDlg::OnSearch() {
    EnableControls(false, false, false, true);
    m_statusBar.HideProgress();
    ShowStatus(SearchingStatus());
    m_discoverySocket.Search();
}

BOOL CFirmwareDlg::AskOperator(LPCTSTR lpszLabel, CString& strAnswer) {
    ShowStatus(OperatorStatus(lpszLabel));
    CInputDlg dialog;
    dialog.m_strPrompt = lpszLabel;
    // A cancelled prompt returns FALSE with strAnswer untouched, and the status line still shows
    // the router's question.
    if (dialog.DoModal() != IDOK)
        return FALSE;
    strAnswer = dialog.m_strValue;
    // Once answered, the status line returns to the login, with the redraw lag since the prompt is
    // closing.
    ShowStatus(LoginStatus(ELoginReport::Connected, 0, m_dwRouterAddress));
    PaceRedraw(REDRAW_LAG_MS);
    return TRUE;
}

void CFirmwareDlg::ReportLogin(ELoginReport report, int nCode) {
    ShowStatus(LoginStatus(report, nCode, m_dwRouterAddress));
}

void CFirmwareDlg::ReportUpload(EUploadReport report, const CUploadProgress& progress) {
    switch (report) {
    case EUploadReport::Accepted:
    case EUploadReport::Progress:
    case EUploadReport::Resent:
        // The bar follows acknowledged blocks, for example 3 of 10.
        m_statusBar.SetProgress(progress.nBlocksAcked, progress.nBlockCount);
        break;
    default:
        m_statusBar.HideProgress();
        // An outcome is drawn at once.
        PaceRedraw(0);
        break;
    }
    ShowStatus(UploadStatus(report, progress));
}

// The session ends under the window (a logout, a signal, the display gone): the router hears
// what the command line tells it on a signal. Only the sockets are touched, for the window may
// no longer be drawn.
void CFirmwareDlg::OnEndSession(BOOL bEnding) {
    if (!bEnding)
        return;
    if (m_bUploading) {
        // Cleared first, so that a second end-of-session message does not cancel the transfer
        // again.
        m_bUploading = false;
        CancelTransfer(m_uploadSocket, TRANSFER_CANCELLED_TEXT);
    }
    // The login timer stops before its socket closes, so no expiry reaches a closed login.
    m_loginSocket.m_timer.Stop();
    m_loginSocket.Close();
}

void CFirmwareDlg::ShowStatus(const CStatusMessage& message) {
    m_statusBar.SetText(message.strText, message.bWarning);
}
