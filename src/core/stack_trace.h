#pragma once

#include <QStringList>

namespace merrow {

// The calling thread's stack as readable frames, innermost first (the capturing frame excluded).
QStringList captureStackTrace(int skipFrames = 1);

} // namespace merrow
