// Preloaded into comshot by the tests: the engine's register calls fail for the register named
// by LUMACOIL_FAIL_REG_READ or LUMACOIL_FAIL_REG_WRITE (Unicorn's number for it), as an engine
// that refuses a call would, and pass everything else on to Unicorn.
#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <cstdlib>
#include <string>

namespace {

bool fails(const char* variable, int regid) {
    const char* named = std::getenv(variable);
    return named != nullptr && std::to_string(regid) == named;
}

template <typename Call>
Call next(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" uc_err uc_reg_read(uc_engine* uc, int regid, void* value) {
    if (fails("LUMACOIL_FAIL_REG_READ", regid)) return UC_ERR_ARG;
    static const auto real = next<uc_err (*)(uc_engine*, int, void*)>("uc_reg_read");
    return real(uc, regid, value);
}

extern "C" uc_err uc_reg_write(uc_engine* uc, int regid, const void* value) {
    if (fails("LUMACOIL_FAIL_REG_WRITE", regid)) return UC_ERR_ARG;
    static const auto real = next<uc_err (*)(uc_engine*, int, const void*)>("uc_reg_write");
    return real(uc, regid, value);
}
