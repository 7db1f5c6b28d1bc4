// What every program does first, so that its bytes in and out are the same
// on every system. Standard output and error carry fixed texts whose bytes
// scripts and tests compare; the Windows C runtime opens them in text mode,
// which would turn every "\n" into "\r\n". And it hands main the arguments in
// the ANSI code page, which loses every character outside it ("müsik ♫.mod"
// arrives as "m?sik ?.mod"), so there the arguments are taken as the system
// holds them and carried as UTF-8, like every name inside the programs.
#pragma once

namespace host {

// Binary standard output and error; on Windows, argv replaced by the
// arguments in UTF-8 (kept for the life of the process), each one after the
// program's name that holds '*' or '?' by the files it matches, as a
// POSIX shell would have done.
void init_process(int& argc, char**& argv);

} // namespace host
