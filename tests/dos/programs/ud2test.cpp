// UD2TEST.EXE: runs an instruction that does not exist, for the DOSBox
// tests to see the invalid-opcode trap report it and end the program.
int dos_main(int, char**) {
    __builtin_trap();
}
