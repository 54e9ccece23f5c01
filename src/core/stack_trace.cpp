/*
 * Records the calling thread's return addresses, turns them into text and demangles the C++
 * function names in it; off Linux the list stays empty.
 */
#include "core/stack_trace.h"

#if defined(__linux__)
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace merrow {

QStringList captureStackTrace(int skipFrames)
{
    QStringList frames;
#if defined(__linux__)
    void *addresses[64];
    const int count = backtrace(addresses, 64);
    char **symbols = backtrace_symbols(addresses, count);
    if (!symbols)
        return frames;
    // Index 0 is this function, so a skip of 1 starts at its caller.
    for (int i = skipFrames; i < count; ++i) {
        QString frame = QString::fromLocal8Bit(symbols[i]);
        // "binary(mangled+0x12) [0x...]": demangle the function name when there is one.
        const qsizetype open = frame.indexOf('(');
        const qsizetype plus = frame.indexOf('+', open);
        // A frame without a name, such as "app(+0x12)", has the plus right after the bracket and
        // stays as it is.
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = frame.mid(open + 1, plus - open - 1).toLatin1();
            int status = 0;
            char *demangled = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
            if (status == 0 && demangled)
                frame = frame.left(open + 1) + QString::fromLocal8Bit(demangled) + frame.mid(plus);
            std::free(demangled);
        }
        frames << frame;
    }
    // The array and its strings are one allocation.
    std::free(symbols);
#else
    Q_UNUSED(skipFrames);
#endif
    return frames;
}

} // namespace merrow
