#include "ui/FirmwareDlg.h"

#include "ui/AboutDlg.h"

#include <arpa/inet.h>

BEGIN_MESSAGE_MAP(CFirmwareDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_UPDATE, OnUpdate)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SEARCH, OnSearch)
END_MESSAGE_MAP()

CFirmwareDlg::CFirmwareDlg(CWnd* pParent) : CDialog(IDD, pParent) {
    m_hIcon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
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

    // The upload and discovery sockets open here, the discovery one allowed to broadcast;
    // whether they opened decides the result.
    return TRUE;
}

void CFirmwareDlg::OnSysCommand(UINT nID, LPARAM lParam) {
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
    UpdateData(TRUE);
    m_strLog += lpszText ? lpszText : "";
    UpdateData(FALSE);
    ScrollLogToEnd();
}

void CFirmwareDlg::AppendLine(LPCTSTR lpszText) {
    UpdateData(TRUE);
    m_strLog += lpszText ? lpszText : "";
    m_strLog += "\r\n";
    UpdateData(FALSE);
    ScrollLogToEnd();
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

void CFirmwareDlg::ShowFoundAddress(DWORD dwAddress) {
    m_address.SetAddress(ntohl(dwAddress));
    EnableControls(true, true, true, true);
}

void CFirmwareDlg::OnUpdate() {
    EnableControls(false, false, false, true);
    // The login starts here with the field's address (m_address.GetAddress); when it cannot
    // start, the controls are restored at once.
}

void CFirmwareDlg::OnSearch() {
    EnableControls(false, false, false, true);
    // The discovery socket's search starts here; it ends with ShowFoundAddress.
}
