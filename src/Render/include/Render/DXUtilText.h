#pragma once
// Text copies into fixed buffers and small debugging aids of the DXUtil
// family.
//
// The copies take the destination's size in characters and always end the
// text with a zero: at most size - 1 characters are written, a longer text is
// cut. A size of -1 means the source's length + 1 (the caller's buffer
// must hold it); a null pointer or another size below 1 writes nothing.
// Conversions go through the system code page; into a code page of two-byte
// characters they write whole characters only, and may then fit fewer
// characters than the source has.

#include <windows.h>

#include <cstdint>

namespace DXUtil
{
void AnsiToWide(wchar_t* pszDest, const char* pszSource, int nDestChars);
void WideToAnsi(char* pszDest, const wchar_t* pszSource, int nDestChars);
void CopyAnsi(char* pszDest, const char* pszSource, int nDestChars);

// Sends "file(line): message" to the debugger, "(hr=XXXXXXXX)" after it for
// a failure code, and gives hr back.
HRESULT DebugOut(const char* pszFile, long nLine, HRESULT hr, const char* pszMessage);

// The processor's time-stamp counter.
uint64_t ReadTimeStamp();
}
