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

// Notes a temporary file, before it is made; the note to forget it by, or
// -1 where it could not be noted (a name of 1 KiB or more, or 512 files on
// their way). Once a signal is ending the program, waits for the end.
int note_temp(const std::string& path);
// The file noted is made. An end waits for the files between the two,
// which the kernel may make after the handler removed what was noted:
// where a signal is ending the program, the file is removed here, and this
// thread waits for the end.
void made_temp(int note);
// The file noted is gone, or was never made.
void forget_temp(int note);

// While an output is put in place and its file's messages written: a
// signal meanwhile ends the program only at let_signals, once both are
// done, so that what is on disk is what was said; where the messages
// cannot go out (a pipe that nobody reads), a second later all the same.
void hold_signals();
void let_signals();

} // namespace host
