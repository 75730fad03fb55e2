// The Session the sixteen exports work in. The library owns one: over the
// transport the process installed or, when it installed none, the one
// CV_NIC_SIM asks for; on standard output and error; files named in the
// working directory. GetFlashProgressInfo reads its progress record.
#pragma once

#include "session.h"

namespace cv {

// The Session of the exports: the one lent to them, else the library's own.
Session& library_session();

// In-process tests: the exports work in `session` until called with nullptr.
void lend_library_session(Session* session);

}  // namespace cv
