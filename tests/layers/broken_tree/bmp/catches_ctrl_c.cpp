// A BMP source that sees the host's signals through a DOS header.
#include "dos/ctrl_c.hpp"  // allowed edge, but it brings <csignal>
