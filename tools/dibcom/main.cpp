// DIBCOM: a 320 x 200 x 8 BMP file into a self-displaying DOS program, by way of a temporary
// raw image file beside the input.
#include "dos/posix_host.hpp"
#include "profiles/dibcom_profile.hpp"

int main(int argc, char** argv) {
    lumacoil::dos::PosixHost host(argc, argv);
    return lumacoil::runTool(lumacoil::kDibcomProfile, host);
}
