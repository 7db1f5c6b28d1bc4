// The DOS entry point of each program: its buffers, KST_DOS_BUFFER bytes
// each for the input's window and the output's, and the driver.
#include "doscli.h"

#ifndef KST_DOS_BUFFER
#define KST_DOS_BUFFER 4096
#endif

int dos_main(int argc, char** argv) {
    using b = dos::buffers<KST_DOS_BUFFER>;
    return dos::run(drv::this_program, argc, argv, b::in, b::out);
}
