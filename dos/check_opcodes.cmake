# Fails when the linked program holds an instruction a 386 does not have:
# cmov and bswap (i686 and i486), x87 and SSE. DOSBox hangs on some of them
# and a real 386 traps, so they must not get in unnoticed. Fails too on an
# access through CS: the data are in their own segment, and the same
# offset in the code segment reads or writes the code.
#   cmake -DOBJDUMP=objdump -DELF=PROG.elf -P check_opcodes.cmake
execute_process(COMMAND ${OBJDUMP} -d -M i8086 --no-show-raw-insn ${ELF} OUTPUT_VARIABLE dis
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${ELF}")
endif()
# Fails the build where lines holds any, naming the first ten.
function(refuse lines what)
  if(lines)
    list(LENGTH lines n)
    list(SUBLIST lines 0 10 first)
    string(REPLACE ";" "" first "${first}")
    message(FATAL_ERROR "${ELF}: ${n} ${what}:${first}")
  endif()
endfunction()

# One line per instruction: "  addr:<tab>mnemonic operands".
string(REGEX MATCHALL
       "\n[ ]*[0-9a-f]+:[ \t]+(cmov[a-z]*|bswap|f[a-z0-9]+|cmpxchg8b|rdtsc|cpuid|sysenter)[^\n]*"
       bad "${dis}")
string(REGEX MATCHALL "\n[ ]*[0-9a-f]+:[ \t]+[^\n]*%(xmm|ymm|mm|st)[^\n]*" regs "${dis}")
list(APPEND bad ${regs})
list(REMOVE_DUPLICATES bad)
refuse("${bad}" "instruction(s) a 386 does not have")

string(REGEX MATCHALL "\n[ ]*[0-9a-f]+:[ \t]+[^\n]*%cs:[^\n]*" through_cs "${dis}")
refuse("${through_cs}" "access(es) through CS, where the data are not")
