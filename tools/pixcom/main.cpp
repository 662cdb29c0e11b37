// PIXCOM: a raw image (palette and pixels) into a self-displaying DOS program.
#include "dos/posix_host.hpp"
#include "profiles/pixcom_profile.hpp"

int main(int argc, char** argv) {
    lumacoil::dos::PosixHost host(argc, argv);
    return lumacoil::runTool(lumacoil::kPixcomProfile, host);
}
