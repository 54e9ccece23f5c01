/*
 * Initialises OpenSSL early without registering its cleanup handler for process exit.
 */
#include "core/process_exit.h"

#include <openssl/crypto.h>

namespace merrow {

void leaveOpenSslStateToProcessExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace merrow
