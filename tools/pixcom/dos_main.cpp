// PIXCOM.COM: the same run as tools/pixcom/main.cpp, on DOS itself.
#include "profiles/pixcom_profile.hpp"
#include "dos/freestanding/program_main.hpp"

int lumacoil::dos::programMain() {
    DosHost host;
    return runTool(kPixcomProfile, host);
}
