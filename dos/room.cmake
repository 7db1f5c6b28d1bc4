# Prints the room each program leaves in its two segments and the memory it
# takes when run (its PSP, code and data segment), and fails when a segment
# has less than MIN bytes free: what is added to a program must be seen to
# fit, before the segment is full.
#   cmake -DOBJDUMP=objdump -DMIN=16384 "-DELFS=A.elf|B.elf" -P room.cmake
function(symbol out dump name)
  string(REGEX MATCH "(^|\n)([0-9a-f]+) [^\n]* ${name}(\n|$)" hit "${dump}")
  if(NOT hit)
    message(FATAL_ERROR "no symbol ${name}")
  endif()
  math(EXPR value "0x${CMAKE_MATCH_2}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# 12345 as "12,345".
function(grouped out n)
  set(s "")
  while(n GREATER_EQUAL 1000)
    math(EXPR low "${n} % 1000")
    math(EXPR n "${n} / 1000")
    string(LENGTH "${low}" len)
    math(EXPR pad "3 - ${len}")
    string(REPEAT "0" ${pad} zeros)
    set(s ",${zeros}${low}${s}")
  endwhile()
  set(${out} "${n}${s}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" elfs "${ELFS}")
set(short "")
foreach(elf ${elfs})
  execute_process(COMMAND ${OBJDUMP} -t ${elf} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${elf}")
  endif()
  symbol(code "${dump}" __code_end)
  symbol(bss "${dump}" __bss_end)
  symbol(top "${dump}" __stack_top)
  # The linker script's limits: 64 KiB of code, the stack's top below
  # 0xFFF0.
  math(EXPR code_free "65536 - ${code}")
  math(EXPR data_free "65520 - ${top}")
  math(EXPR stack "${top} - ${bss}")
  math(EXPR memory "256 + (${code} + 15) / 16 * 16 + ${top}")
  foreach(v code code_free top data_free stack memory)
    grouped(${v}_text ${${v}})
  endforeach()
  get_filename_component(name ${elf} NAME_WE)
  message(STATUS "${name}.EXE: code ${code_text} bytes, ${code_free_text} free; "
                 "data and stack ${top_text} bytes (stack ${stack_text}), ${data_free_text} free; "
                 "${memory_text} bytes of memory")
  if(code_free LESS MIN OR data_free LESS MIN)
    list(APPEND short ${name})
  endif()
endforeach()
if(short)
  grouped(min_text ${MIN})
  message(FATAL_ERROR "less than ${min_text} bytes free in a segment of: ${short}")
endif()
