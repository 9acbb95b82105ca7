// The per-user single-instance guard, shared by the window and the
// command-line tool: whichever comes second finds it taken.
#pragma once

namespace vt {

inline constexpr const char *kInstanceMutexName = "VtConfAppMutex";

// Takes the single-instance guard; false only when another instance holds it.
// Without a usable lock (no runtime directory) the program runs unguarded.
bool AcquireInstanceMutex();
// Closes the single-instance guard (FormClose); harmless when not held.
void CloseInstanceMutex();

}  // namespace vt
