// A tool: anything below it and its own folder, nothing to report.
#include <unistd.h>
#include "bmp/bmp_import.hpp"
#include "pc/emulated_pc.hpp"
#include "photo/loader/picture_loader.hpp"
#include "tools/comshot/terminal_view.hpp"
