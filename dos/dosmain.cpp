// The DOS entry point of each program: its buffers, KST_DOS_BUFFER bytes
// each for the input's window and the output's, KST_DOS_SCRATCH for the
// output read beside a file already there, and the driver; with
// KST_DOS_SHOWS, for a program that shows files and writes none.
#include "doscli.h"

#ifndef KST_DOS_BUFFER
#define KST_DOS_BUFFER 4096
#endif
#ifndef KST_DOS_SCRATCH
#define KST_DOS_SCRATCH 2048
#endif

int dos_main(int argc, char** argv) {
    using b = dos::buffers<KST_DOS_BUFFER>;
#ifdef KST_DOS_SHOWS
    // A program that writes no files, and has no output buffer.
    return dos::show(drv::this_program, argc, argv, b::in);
#else
    return dos::run(drv::this_program, argc, argv, b::in, b::out, dos::scratch<KST_DOS_SCRATCH>);
#endif
}
