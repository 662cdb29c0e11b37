// PIXCOM: a raw image (palette and pixels) into a self-displaying DOS program.
#include "core/run_sequence.hpp"
#include "dos/posix_host.hpp"

int main(int argc, char** argv) {
    lumacoil::dos::PosixHost host(argc, argv);
    return lumacoil::runTool(lumacoil::kPixcomProfile, host);
}
