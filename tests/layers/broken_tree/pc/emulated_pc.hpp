// The emulated PC: the codec and the host, nothing to report.
#pragma once
#include <sys/mman.h>
#include "codec/picture.hpp"
