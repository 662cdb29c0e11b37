/* A .COM program: one segment, loaded at offset 0x100 after the PSP. Code, constants and data
   are the file; the uninitialised data, the heap and the stack follow it in the 64 KB that
   DOS gives the program. The stack starts at 0xFFFE, where DOS puts SP. */
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    . = ALIGN(16);
    __bss_start = .;
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
    . = ALIGN(16);
    __bss_end = .;
    __heap_start = .;
    __heap_end = 0x10000 - 0x2000;
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.ctors) *(.dtors) }
}
ASSERT(__heap_start + 0x1000 <= __heap_end, "program too large: less than 4 KB of heap")
