// CAboutDlg: the About box (template 100), opened from the system menu.
#ifndef ADAPTERDESK_ABOUT_DLG_H
#define ADAPTERDESK_ABOUT_DLG_H

#include "dialog.h"

class CAboutDlg : public Dialog {};

#endif
