// The program of the start-code probe (tests/dos/start_code_test.cpp): returns exit code 42,
// so that a run that got past the checks and the segment limits says so.
        .code16
        .section .text.lumacoil_dos_main, "ax"
        .globl  lumacoil_dos_main
lumacoil_dos_main:
        movl    $42, %eax
        retl
