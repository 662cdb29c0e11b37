// The run sequence: the codec and the DOS services, nothing to report.
#pragma once
#include "codec/picture.hpp"
#include "dos/runtime.hpp"
#include "hostio/input_file.hpp"  // allowed: what dos/ may include
