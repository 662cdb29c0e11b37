# The DOS target: real-mode .COM programs for a 386, made by Debian's clang and lld.
#
# -m16 makes 32-bit code that runs in a 16-bit code segment (every instruction carries the
# operand- and address-size prefixes it needs), so the project's C++ compiles unchanged. The
# headers are libstdc++'s, in their 32-bit configuration (from g++-multilib); nothing of its
# compiled library is linked (dos/freestanding/ supplies the little that the code needs).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Size: -Oz, link-time optimisation across the libraries, and arguments in registers
# (-mregparm=3; the start code's routines declare their own convention in dos_call.hpp), each
# of which the -m16 code's prefixes make count for more than on Linux.
set(LUMACOIL_DOS_TARGET_FLAGS "-m16 -march=i386 -mregparm=3 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${LUMACOIL_DOS_TARGET_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -flto -nostdlib -static -fuse-ld=lld -Wl,--gc-sections -Wl,--oformat=binary -Wl,-z,norelro -Wl,--build-id=none")
