// What a signal that ends a program leaves behind: nothing. A temporary
// file on its way is noted here; the handler removes each one noted and
// ends the program with 128 plus the signal's number, as a shell reports
// it (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and closing
// the console).
#pragma once

#include <string>

namespace host {

// Puts the handlers in place, once a process.
void remove_on_signal();

// Notes a temporary file; the note to forget it by, or -1 where it could
// not be noted (a name of 1 KiB or more, or 256 files on their way).
int note_temp(const std::string& path);
void forget_temp(int note);

} // namespace host
