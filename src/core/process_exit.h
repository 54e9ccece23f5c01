#pragma once

namespace merrow {

// Call first thing in main(), before anything loads TLS. OpenSSL frees its global state from an
// atexit handler; GStreamer's DTLS elements run on pooled threads that may still be finishing when
// main() returns, and their thread-local OpenSSL state is then freed twice. The process is ending:
// the system takes the memory back, so OpenSSL is told to leave it alone.
void leaveOpenSslStateToProcessExit();

} // namespace merrow
