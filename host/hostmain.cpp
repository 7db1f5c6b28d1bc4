// The host's entry point of each program.
#include "hostrun.h"

int main(int argc, char** argv) {
    return plat::run(drv::this_program, argc, argv);
}
