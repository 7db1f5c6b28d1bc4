/* A DOS .EXE in the small model: code in one segment (CS), read-only data,
   data, .bss and the stack in another (DS = SS = ES), each addressed from
   0. The file is a 32-byte MZ header and the image: the code, then from
   the next paragraph the data segment's read-only data and data. .bss and
   the stack follow in memory only. No relocations: the header's SS is the
   code's length in paragraphs, and DOS adds the load segment to CS and SS
   alike, so DOS only copies the image and jumps. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(__stack_size) ? __stack_size : 0x2000;

SECTIONS
{
    /* Kept out of the segments' addresses; its load address puts it first
       in the flat file. */
    .header 0x100000 : AT(0)
    {
        SHORT(0x5A4D)                                  /* "MZ" */
        SHORT(__file_end % 512)                        /* bytes in the last page */
        SHORT((__file_end + 511) / 512)                /* 512-byte pages */
        SHORT(0)                                       /* relocations */
        SHORT(2)                                       /* header paragraphs */
        SHORT((__stack_top - __image_end + 15) / 16)   /* paragraphs beyond the image */
        /* No more than that: a program run by this one (the test runner)
           needs the rest of the memory. */
        SHORT((__stack_top - __image_end + 15) / 16)
        SHORT(__data_para)                             /* SS */
        SHORT(__stack_top)                             /* SP */
        SHORT(0)                                       /* checksum */
        SHORT(_start)                                  /* IP */
        SHORT(0)                                       /* CS */
        SHORT(0x1C)                                    /* relocation table */
        SHORT(0)                                       /* overlay */
        LONG(0)
    }

    /* Apart, so that only code is disassembled by the checks. */
    .text 0 : AT(32)
    {
        KEEP(*(.text.start))
        *(.text .text.*)
        __code_end = .;
    }
    /* The data segment's paragraph, counted from the code's. */
    __data_para = ABSOLUTE((__code_end + 15) / 16);
    __data_at = 32 + __data_para * 16;

    /* Its first bytes are no object's, so that no object's address is a
       null pointer: g++ put a flag table's first name there. */
    .null 0 : AT(__data_at) { LONG(0) }
    .rodata : AT(__data_at + ADDR(.rodata)) { *(.rodata .rodata.*) }
    /* Its load address said, since ld would align it on its own apart
       from its address (16 bytes off under g++). */
    .data : AT(__data_at + ADDR(.data))
    {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
        . = ALIGN(16);
        __image_end = .;
    }
    __file_end = __data_at + __image_end;

    .bss (NOLOAD) : ALIGN(16)
    {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __stack_top = ALIGN(__bss_end + __stack_size, 16);

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.llvm_addrsig) *(.fini_array*) }
}

/* DOSBox does not enforce the segment limits; a real 386 faults past them.
   The stack stops short of 64 KiB, so that ESP never holds 0x10000. */
ASSERT(__code_end <= 0x10000, "the code must fit in one 64 KiB segment")
ASSERT(__stack_top <= 0xFFF0, "read-only data, data, .bss and the stack must fit in one 64 KiB segment")
ASSERT(SIZEOF(.header) == 32, "the MZ header is 32 bytes")
