// HOLD.COM's INT 21h hook: what DOS would do in the middle of a call of the program that
// HOLD runs, once the program has taken INT 23h over (its vector differs from HOLD's), at
// that program's n-th INT 21h call from then on:
//   break mode:     calls INT 23h, as DOS does when it finds Ctrl-C, then makes the call;
//   critical mode:  calls INT 24h with critical-error code 2 (drive not ready), as DOS does
//                   on a failing disk, and when the handler answers "fail" (AL = 3) the call
//                   fails with error 53h instead of being made.
// Fires once. And at the program's end (function 4Ch) it notes whether INT 23h and INT 24h
// are back as HOLD found them, before DOS itself puts them back from the program's PSP.
// lumacoil_test_hook_* are set by hold.cpp before the vector is taken.
        .code16
        .section .text.lumacoil_test_dos_call_hook, "ax"
        .globl  lumacoil_test_dos_call_hook
lumacoil_test_dos_call_hook:
        pushf
        cmpb    $0x4C, %ah
        jne     .Lnot_the_end
        call    .Lnote_vectors
.Lnot_the_end:
        cmpb    $0, %cs:lumacoil_test_hook_mode
        je      .Lpass
        pushw   %ax
        pushw   %es
        xorw    %ax, %ax
        movw    %ax, %es
        movw    %es:0x8C, %ax
        cmpw    %cs:lumacoil_test_hook_break_offset, %ax
        jne     .Ltaken
        movw    %es:0x8E, %ax
        cmpw    %cs:lumacoil_test_hook_break_segment, %ax
        je      .Lnot_yet
.Ltaken:
        decw    %cs:lumacoil_test_hook_countdown
        jnz     .Lnot_yet
        popw    %es
        popw    %ax
        cmpb    $1, %cs:lumacoil_test_hook_mode
        movb    $0, %cs:lumacoil_test_hook_mode
        jne     .Lcritical
        popf
        int     $0x23
        ljmpw   *%cs:lumacoil_test_hook_next
.Lcritical:
        popf
        pushw   %di
        pushw   %ax
        movw    $2, %di
        movb    $0x38, %ah          // a write, to disk, fail allowed
        int     $0x24
        cmpb    $3, %al
        popw    %ax
        popw    %di
        jne     .Lmade
        movw    $0x53, %ax
        stc
        lretw   $2                  // as an IRET that keeps the carry flag
.Lmade:
        ljmpw   *%cs:lumacoil_test_hook_next
.Lnot_yet:
        popw    %es
        popw    %ax
.Lpass:
        popf
        ljmpw   *%cs:lumacoil_test_hook_next

.Lnote_vectors:
        pushw   %ax
        pushw   %es
        xorw    %ax, %ax
        movw    %ax, %es
        movw    %es:0x8C, %ax
        cmpw    %cs:lumacoil_test_hook_break_offset, %ax
        jne     .Lleft
        movw    %es:0x8E, %ax
        cmpw    %cs:lumacoil_test_hook_break_segment, %ax
        jne     .Lleft
        movw    %es:0x90, %ax
        cmpw    %cs:lumacoil_test_hook_critical_offset, %ax
        jne     .Lleft
        movw    %es:0x92, %ax
        cmpw    %cs:lumacoil_test_hook_critical_segment, %ax
        je      .Lnoted
.Lleft:
        movb    $1, %cs:lumacoil_test_hook_vectors_left
.Lnoted:
        popw    %es
        popw    %ax
        ret

        .section .data.lumacoil_test_hook, "aw"
        .globl  lumacoil_test_hook_next, lumacoil_test_hook_mode, lumacoil_test_hook_countdown
        .globl  lumacoil_test_hook_break_offset, lumacoil_test_hook_break_segment
        .globl  lumacoil_test_hook_critical_offset, lumacoil_test_hook_critical_segment
        .globl  lumacoil_test_hook_vectors_left
lumacoil_test_hook_next:            // DOS's own INT 21h: offset, segment
        .word   0, 0
lumacoil_test_hook_break_offset:    // INT 23h as HOLD found it
        .word   0
lumacoil_test_hook_break_segment:
        .word   0
lumacoil_test_hook_critical_offset: // INT 24h as HOLD found it
        .word   0
lumacoil_test_hook_critical_segment:
        .word   0
lumacoil_test_hook_countdown:
        .word   0
lumacoil_test_hook_mode:            // 0 off, 1 break, 2 critical error
        .byte   0
lumacoil_test_hook_vectors_left:    // 1 when the program ended with INT 23h or 24h its own
        .byte   0
