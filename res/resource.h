/*
 * Numbers that tie templates, strings and code together; dialogs and icons start at 100, controls
 * at 1001.
 */
#pragma once
// Identifiers of the program's resources, controls and commands.

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN_DIALOG 102
#define IDP_SOCKETS_INIT_FAILED 103
#define IDR_MAINFRAME 128
#define IDR_FIRMWARE 129
#define IDD_INPUT_DIALOG 130

#define IDC_ADDRESS 1001
#define IDC_UPDATE 1002
#define IDC_LOG 1005
#define IDC_SEARCH 1006
#define IDC_INPUT_TEXT 1007
#define IDC_INPUT_PROMPT 1008

#define IDM_ABOUTBOX 0x0010

// A negative identifier shared by every label that code never looks up.
#define IDC_STATIC (-1)
