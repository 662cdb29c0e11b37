// A codec header that needs the DOS services.
#pragma once
#include <vector>                      // allowed: standard C++
#include "viewer/viewer_templates.hpp" // allowed: the viewer's bytes
#include "dos/runtime.hpp"             // forbidden: codec -> dos
