#include "photo/loader/library_modules.hpp"

#include <gmodule.h>
#include <vips/vips.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumacoil::photo {

namespace {

// The folder of the modules not loaded yet (empty when none are held back), and those of
// them loaded one by one.
struct HeldBack {
    std::string folder;
    std::vector<std::string> loadedAlone;
};

HeldBack& heldBack() {
    static HeldBack modules;
    return modules;
}

// libvips' own name for where its modules lie, for the version it was built as.
std::string moduleFolder() {
    return std::string(LUMACOIL_VIPS_LIBDIR) + G_DIR_SEPARATOR_S + "vips-modules-" +
           std::to_string(LUMACOIL_VIPS_MAJOR) + "." + std::to_string(LUMACOIL_VIPS_MINOR);
}

// VIPSHOME names the prefix libvips is installed under. Unset, or set to the prefix it was
// built for (libvips sets it so itself when it starts, and a program that ran libvips passes
// it on), it leads libvips to the module folder above; set elsewhere, to a folder of its own.
bool homeIsTheBuiltOne() {
    const gchar* home = g_getenv("VIPSHOME");
    return home == nullptr || std::string_view(home) == LUMACOIL_VIPS_PREFIX;
}

bool canHoldBack(const std::string& folder) {
    return vips_get_argv0() == nullptr  // not started yet: starting again changes nothing
           && homeIsTheBuiltOne() && g_module_supported() &&
           vips_version(0) == LUMACOIL_VIPS_MAJOR && vips_version(1) == LUMACOIL_VIPS_MINOR &&
           g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR);
}

}  // namespace

bool startWithModulesHeldBack(const char* programName) {
    const std::string folder = moduleFolder();
    if (!canHoldBack(folder)) return VIPS_INIT(programName) == 0;
    // libvips looks for its modules under the prefix VIPSHOME names. With the module folder
    // itself as the prefix it looks in a folder beneath it, where libvips puts none (only
    // module files lie there), and loads nothing. VIPSHOME is put back as it was afterwards,
    // so that nothing else in the process, nor a program it starts, sees the change.
    const gchar* home = g_getenv("VIPSHOME");
    const std::optional<std::string> before = home != nullptr ? std::optional<std::string>(home) : std::nullopt;
    g_setenv("VIPSHOME", folder.c_str(), TRUE);
    const bool started = VIPS_INIT(programName) == 0;
    if (before) {
        g_setenv("VIPSHOME", before->c_str(), TRUE);
    } else {
        g_unsetenv("VIPSHOME");
    }
    if (started) heldBack().folder = folder;
    return started;
}

bool loadHeldBackModules() {
    std::string& folder = heldBack().folder;
    if (folder.empty()) return false;
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (dir != nullptr) {
        while (const gchar* name = g_dir_read_name(dir)) {
            if (!g_str_has_suffix(name, "." G_MODULE_SUFFIX)) continue;
            gchar* path = g_build_filename(folder.c_str(), name, nullptr);
            // As libvips does: a module that does not load leaves the others. Opening one
            // loaded already (by loadHeldBackModule) only counts it once more.
            (void)g_module_open(path, G_MODULE_BIND_LAZY);
            g_free(path);
        }
        g_dir_close(dir);
    }
    folder.clear();
    return true;
}

bool loadHeldBackModule(const char* name) {
    HeldBack& modules = heldBack();
    const std::string& folder = modules.folder;
    if (folder.empty() || std::find(modules.loadedAlone.begin(), modules.loadedAlone.end(), name) !=
                              modules.loadedAlone.end()) {
        return false;
    }
    const std::string file = std::string("vips-") + name + "." G_MODULE_SUFFIX;
    gchar* path = g_build_filename(folder.c_str(), file.c_str(), nullptr);
    // The module stays open for the process, as every module libvips loads itself does (each
    // makes itself resident).
    const GModule* module = g_file_test(path, G_FILE_TEST_IS_REGULAR) ? g_module_open(path, G_MODULE_BIND_LAZY) : nullptr;
    g_free(path);
    if (module == nullptr) return loadHeldBackModules();
    modules.loadedAlone.emplace_back(name);
    return true;
}

}  // namespace lumacoil::photo
