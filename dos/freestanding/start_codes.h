/* The constants that the start code (start.S) and the C++ code share: a C header, so that
   the assembler's preprocessor reads it too. */
#ifndef LUMACOIL_DOS_FREESTANDING_START_CODES_H
#define LUMACOIL_DOS_FREESTANDING_START_CODES_H

/* The exit code of a program that cannot run here: a processor before the 80386, or one in
   virtual-8086 mode. No run of the tools ends with it otherwise. */
#define LUMACOIL_EXIT_CANNOT_RUN 254

/* Selectors of the start code's descriptor table. */
#define LUMACOIL_SELECTOR_FLAT 0x08
#define LUMACOIL_SELECTOR_REAL 0x10

#endif
