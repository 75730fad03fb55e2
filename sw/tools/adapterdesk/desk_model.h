// What the pages may read of the main window: the library binding, the
// adapter table, the found list, the board model and the selection.
// The main window implements it; each page is constructed with it:
//   explicit TabPageInfo(DeskModel& desk);  (likewise the other two pages)
// and carries public members iBoard, iPort and iDevice (int32_t) that the
// main window writes on every selection change. The main window creates
// the page windows itself with Dialog::Create(template, main window).
#ifndef ADAPTERDESK_DESK_MODEL_H
#define ADAPTERDESK_DESK_MODEL_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "board_model.h"
#include "found_list.h"
#include "lib_binding.h"
#include "selection.h"

class TabPageDiag;

class DeskModel {
public:
    virtual ~DeskModel() = default;

    // The main window: owner of the pages and receiver of WM_USER + 1..3.
    virtual HWND MainHwnd() const = 0;
    // The library as the main window bound it at start-up (may be unloaded).
    virtual const LibraryBinding& Library() const = 0;
    virtual const desk::AdapterTable& Adapters() const = 0;
    virtual const desk::FoundList& Found() const = 0;
    virtual const desk::BoardModel& Boards() const = 0;
    // iBoard, iPort, iDevice of the main window.
    virtual desk::Selection CurrentSelection() const = 0;
    // The text of the selected tree node; empty when none is selected.
    virtual std::wstring SelectedNodeText() const = 0;
    // The Information fill replaces the main window's iPort with the port
    // number it found for the selected port.
    virtual void SetSelectedPort(int32_t iPort) = 0;
    // The Diagnostics page, which receives the cache texts of the
    // Information fill; null before the pages exist.
    virtual TabPageDiag* DiagPage() const = 0;
};

#endif
