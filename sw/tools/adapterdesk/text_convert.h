// Text conversions between the library's byte texts and the windows' wide
// texts: one character per byte, as the records hold them.
#ifndef ADAPTERDESK_TEXT_CONVERT_H
#define ADAPTERDESK_TEXT_CONVERT_H

#include <string>

std::wstring WidenBytes(const std::string& text);
// Characters above 0xFF become '?'.
std::string NarrowBytes(const std::wstring& text);

#endif
