#pragma once

#include <QByteArray>

namespace merrow::test {

// The servers the tests start but did not write can die of faults of their own. Kamailio 5.6's TLS
// module with OpenSSL 3 now and then kills one of its workers (a double free or a segfault inside the
// library, more often on a loaded machine), and its main process then takes the whole server down in
// the middle of a test. The harnesses report such a crash here; the test main runs the tests that
// failed beside one again, once, in a fresh process (test_main.cpp).

// Counts a crash when `serverOutput` (everything a server wrote) says one of its processes died of a
// signal; true when it did.
bool noteServerCrashIn(const QByteArray &serverOutput);

// How many such crashes this process has seen.
int serverCrashesSoFar();

} // namespace merrow::test
