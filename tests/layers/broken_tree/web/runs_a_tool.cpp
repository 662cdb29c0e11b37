// The browser page reaching into imgcom's own code: the layer check must refuse it.
#include <fcntl.h>                          // allowed here: the page's module has its own files
#include "photo/setting_search.hpp"         // allowed: photo's library
#include "tools/pixcom/pixcom_profile.hpp"  // allowed: the page runs PIXCOM's own profile
#include "tools/imgcom/options.hpp"         // forbidden
