// The host's entry point of each program.
#include "hostrun.h"

int main(int argc, char** argv) {
    return host::run(drv::this_program, argc, argv);
}
