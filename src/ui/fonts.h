#pragma once

namespace merrow {

// Registers the bundled fonts (Roboto and Open Sans, compiled in under ":/assets/fonts") with the
// application's font database. Call once after the QApplication exists; later calls do nothing.
// Returns the number of font files registered by this call.
int registerFonts();

} // namespace merrow
