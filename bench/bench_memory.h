#pragma once

#include <QFile>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The process's resident memory in KiB (0 when /proc can't be read).
inline long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The memory the allocator has handed out and not taken back, in KiB, across all its arenas (0 where
// the C library can't tell).
inline long heapInUseKb()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
#else
    return 0;
#endif
}
