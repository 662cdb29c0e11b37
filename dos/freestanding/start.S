// The start and the end of a Lumacoil .COM program, and the few routines that C++ cannot be
// written in: the processor check (it must run on an 8086 to be able to refuse one), the
// segment limits, the INT 21h call with a register block, and the Ctrl-C and critical-error
// handlers. Hand-written because Debian has no C library for DOS.
//
// Memory: a .COM program starts with CS = DS = ES = SS = its PSP and owns all free memory.
// The C++ code is compiled with -m16: 32-bit offsets from the program's segment base. The
// pool's blocks lie above the program's 64 KB, so at start the data segment registers are
// given 4 GB limits ("unreal" mode: loaded once in protected mode, then back in real mode
// with the program's segment) and at the end the 64 KB limits are put back. Where that
// cannot be done (an 8086 or 80286, or virtual-8086 mode under a memory manager) the program
// says so in one line and ends with kExitCannotRun.

#include "dos/freestanding/start_codes.h"

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        // 8086 and 80186: FLAGS bits 12 to 15 cannot be cleared. 80286 in real mode: they
        // cannot be set. Only 8086 instructions until the check has passed.
        pushf
        popw    %ax
        movw    %ax, %cx
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .Lbefore386
        movw    %cx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %cx
        popf
        testw   $0xF000, %ax
        jz      .Lbefore386
        // A 386 that answers "protected" while DOS runs in it is in virtual-8086 mode.
        smsw    %ax
        testb   $1, %al
        jnz     .Lvirtual8086

        cld
        // 32-bit stack addressing with a clear upper half, aligned as the compiled code
        // assumes (16 bytes at each call).
        movzwl  %sp, %esp
        andl    $-16, %esp
        movw    %cs, lumacoil_program_segment
        // The uninitialised data starts as zeros.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    $LUMACOIL_SELECTOR_FLAT, %bx
        call    .Lload_limits
        calll   lumacoil_dos_main
        // falls through to the end with the exit code in AL
        .globl  lumacoil_dos_exit
lumacoil_dos_exit:
        movb    %al, %dl
        movw    $LUMACOIL_SELECTOR_REAL, %bx
        call    .Lload_limits
        movb    %dl, %al
        movb    $0x4C, %ah
        int     $0x21

.Lbefore386:
        movw    $.Lbefore386_message, %dx
        jmp     .Lrefuse
.Lvirtual8086:
        movw    $.Lvirtual8086_message, %dx
.Lrefuse:
        movb    $0x09, %ah
        int     $0x21
        movb    $LUMACOIL_EXIT_CANNOT_RUN, %al
        movb    $0x4C, %ah
        int     $0x21

// Loads DS, ES, FS, GS and SS once through descriptor BX of the table below, in protected
// mode with interrupts off, then returns to real mode and reloads them with the program's
// segment: the limits of the descriptor stay in the registers' caches.
.Lload_limits:
        cli
        xorl    %eax, %eax
        movw    %cs, %ax
        shll    $4, %eax
        addl    $.Ldescriptors, %eax
        movl    %eax, .Ltable_pointer + 2
        lgdtl   .Ltable_pointer
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     .Lprotected
.Lprotected:
        movw    %bx, %ds
        movw    %bx, %es
        movw    %bx, %fs
        movw    %bx, %gs
        movw    %bx, %ss
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     .Lreal
.Lreal:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %fs
        movw    %ax, %gs
        movw    %ax, %ss
        sti
        ret

// void lumacoil_dos_call(DosRegisters* registers): loads AX, BX, CX, DX, SI, DI, DS and ES
// from the block, calls INT 21h, and stores them and the carry flag back (layout in
// dos/freestanding/dos_call.hpp). The block is addressed through EBP, that is through SS,
// which stays the program's segment whatever DS is during the call.
        .section .text.lumacoil_dos_call, "ax"
        .globl  lumacoil_dos_call
lumacoil_dos_call:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp
        pushw   %ds
        pushw   %es
        movw    14(%ebp), %es
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        movw    12(%ebp), %ds
        int     $0x21
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        movw    %ds, 12(%ebp)
        movw    %es, 14(%ebp)
        setc    16(%ebp)
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// INT 23h, Ctrl-C and Ctrl-Break: noted, and the interrupted DOS call goes on; the run ends
// at its next operation.
        .globl  lumacoil_break_handler
lumacoil_break_handler:
        movb    $1, %cs:lumacoil_break_seen
        iret

// INT 24h, a critical error: its code (DI's low byte) noted, and the call fails (AL = 3)
// instead of asking Abort, Retry, Fail.
        .globl  lumacoil_critical_handler
lumacoil_critical_handler:
        pushw   %ax
        movw    %di, %ax
        movb    %al, %cs:lumacoil_critical_code
        popw    %ax
        movb    $3, %al
        iret

        .section .data.lumacoil_start, "aw"
        .globl  lumacoil_program_segment
lumacoil_program_segment:
        .word   0
        .globl  lumacoil_break_seen
lumacoil_break_seen:
        .byte   0
        .globl  lumacoil_critical_code
lumacoil_critical_code:
        .byte   0
        .p2align 3
// Null descriptor; LUMACOIL_SELECTOR_FLAT: data, base 0, limit 4 GB (page granular), 16-bit
// stack; LUMACOIL_SELECTOR_REAL: data, base 0, limit 64 KB, as real mode has it.
.Ldescriptors:
        .quad   0
        .quad   0x008F92000000FFFF
        .quad   0x000092000000FFFF
.Ltable_pointer:
        .word   3 * 8 - 1
        .long   0
.Lbefore386_message:
        .ascii  "This program needs an 80386 or later processor.\r\n$"
.Lvirtual8086_message:
        .ascii  "This program cannot run in virtual 8086 mode (EMM386): start DOS without it.\r\n$"
