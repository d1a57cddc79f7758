#pragma once
// The C runtime's low-level file calls the log file uses, on Linux's own.
#include <stdio.h>
#include <unistd.h>

inline int _fileno(FILE* pFile)
{
    return fileno(pFile);
}

inline int _chsize(int fd, long size)
{
    return ftruncate(fd, size);
}
