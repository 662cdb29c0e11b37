// DIBCOM.COM: the same run as tools/dibcom/main.cpp, on DOS itself.
#include "profiles/dibcom_profile.hpp"
#include "dos/freestanding/program_main.hpp"

int lumacoil::dos::programMain() {
    DosHost host;
    return runTool(kDibcomProfile, host);
}
