#pragma once

namespace merrow {

enum class AuthenticationStatus { unknown, progress, authenticated, unauthenticated, conflictUnauthenticated };

} // namespace merrow
