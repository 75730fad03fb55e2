// Resource ids of adapterdesk: dialog templates, strings, icons, the banner
// bitmap and every control id. Shared by adapterdesk.rc and the C++ code.
// Some control ids repeat across templates on purpose (1003, 1021, 1024):
// each is unique within its own template.
#pragma once

// ---- Dialog templates --------------------------------------------------
#define IDD_ABOUTBOX 100
#define IDD_CORVELDLGAPPLICATION_DIALOG 102
#define IDD_TAB_INFO 129
#define IDD_TAB_DIAG 130
#define IDD_TAB_FLASH 131
#define IDD_REBOOT 140

// ---- Strings -----------------------------------------------------------
#define IDS_ABOUTBOX 101

// ---- Icons and bitmaps -------------------------------------------------
#define IDI_ABOUT 128
#define IDB_BANNER 137
#define IDI_PASS 138
#define IDI_FAIL 139
#define IDI_MAINWINDOW 144

// ---- System menu command -----------------------------------------------
#define IDM_ABOUTBOX 0x0010

// ---- Main window (template 102) -----------------------------------------
#define IDC_TREE_ADAPTERS 1000
#define IDC_DEBUG 1001
#define IDC_TAB_PAGES 1002
#define IDC_EXIT 1003
#define IDC_BANNER 1012

// ---- Information page (template 129) ----------------------------------
#define IDC_IP_ADDRESS 1013
#define IDC_LINK_STATUS 1015
#define IDC_SERIAL_NUMBER 1016
#define IDC_BOARD_TYPE 1017
#define IDC_CHIP_REVISION 1018
#define IDC_BOARD_REVISION 1019
#define IDC_BUS_SLOT 1020
#define IDC_FIRMWARE_VERSION 1021
#define IDC_ONBOARD_MEMORY 1022
#define IDC_BIOS_VERSION 1023
#define IDC_MAC_ADDRESS 1024
#define IDC_PORT_NUMBER 1025
#define IDC_HARDWARE_MAC 1026
#define IDC_DRIVER_VERSION 1027
#define IDC_VERSION_WARNING 1028
#define IDC_MEMORY_RANGE1 1061
#define IDC_IRQ_NUMBER 1062
#define IDC_MEMORY_RANGE2 1063
#define IDC_IRQ_LABEL 1064
#define IDC_MEMORY_RANGE_LABEL 1065

// ---- Diagnostics page (template 130) -----------------------------------
#define IDC_CHECK_CTRL_REGS 1004
#define IDC_CHECK_INTERRUPT 1005
#define IDC_CHECK_MEMORY 1006
#define IDC_CHECK_INT_LOOPBACK 1007
#define IDC_CHECK_EXT_LOOPBACK 1008
#define IDC_CHECK_LED 1009
#define IDC_RUN_DIAGNOSTICS 1010
#define IDC_ICACHE_STATUS 1029
#define IDC_DCACHE_STATUS 1030
#define IDC_LOCAL_QUEUE_STATUS 1031
#define IDC_MARK_CTRL_REGS 1039
#define IDC_MARK_INTERRUPT 1041
#define IDC_MARK_MEMORY 1043
#define IDC_MARK_INT_LOOPBACK 1045
#define IDC_MARK_EXT_LOOPBACK 1047
#define IDC_MARK_LED 1049
#define IDC_STATUS_GROUP 1060

// ---- Flash Update page (template 131) ----------------------------------
// 1021 (IDC_FIRMWARE_VERSION) and 1024 (IDC_MAC_ADDRESS) appear here too.
#define IDC_UPDATE_FIRMWARE 1003
#define IDC_RESTORE_BACKUP 1011
#define IDC_BROWSE 1033
#define IDC_NEW_FIRMWARE_VERSION 1034
#define IDC_MAC_GROUP 1035
#define IDC_CURRENT_MAC_LABEL 1036
#define IDC_FIRMWARE_GROUP 1037
#define IDC_FLASH_MESSAGE 1051
#define IDC_SET_MAC 1052
#define IDC_ONBOARD_FW_LABEL 1053
#define IDC_NEW_FW_LABEL 1054
#define IDC_FLASH_PROGRESS 1056
#define IDC_STAGE_TEXT 1057
#define IDC_WARNING_OFFLINE 1058
#define IDC_WARNING_SENSITIVE 1059

// ---- Restart prompt (template 140) -------------------------------------
#define IDC_REBOOT_NOW 1055
#define IDC_REBOOT_CANCEL 1003
