/* A DOS .EXE in the tiny model: CS = DS = SS, every address an offset in
   one 64 KiB segment from 0. The file is a 32-byte MZ header (no
   relocations, so DOS only copies the image and jumps) and the image:
   code, read-only data, data. .bss and the stack follow in memory only. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(__stack_size) ? __stack_size : 0x2000;

SECTIONS
{
    /* Kept out of the segment's addresses; its load address puts it first
       in the flat file. */
    .header 0x100000 : AT(0)
    {
        SHORT(0x5A4D)                                  /* "MZ" */
        SHORT((__image_end + 32) % 512)                /* bytes in the last page */
        SHORT((__image_end + 32 + 511) / 512)          /* 512-byte pages */
        SHORT(0)                                       /* relocations */
        SHORT(2)                                       /* header paragraphs */
        SHORT((__stack_top - __image_end + 15) / 16)   /* paragraphs beyond the image */
        /* No more than that: a program run by this one (the test runner)
           needs the rest of the memory. */
        SHORT((__stack_top - __image_end + 15) / 16)
        SHORT(0)                                       /* SS */
        SHORT(__stack_top)                             /* SP */
        SHORT(0)                                       /* checksum */
        SHORT(_start)                                  /* IP */
        SHORT(0)                                       /* CS */
        SHORT(0x1C)                                    /* relocation table */
        SHORT(0)                                       /* overlay */
        LONG(0)
    }

    /* Apart, so that only code is disassembled by the opcode check. The
       sections after .text keep its distance between address and place
       in the file. */
    .text 0 : AT(32)
    {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data :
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

/* DOSBox does not enforce the segment limit; a real 386 faults past it. */
ASSERT(__stack_top <= 0xFFF0, "code, data, .bss and stack must fit in one 64 KiB segment")
ASSERT(SIZEOF(.header) == 32, "the MZ header is 32 bytes")
