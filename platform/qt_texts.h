// Qt's own standard texts (message box and file dialog buttons) in Polish.
#pragma once

namespace vt::platform {

// Loads Qt's Polish translation of its standard texts into the running
// application, once; false when the translation is not installed (the
// buttons then stay English).
bool installPolishQtTexts();

}  // namespace vt::platform
