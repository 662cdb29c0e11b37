// The run sequence: the codec and the DOS services, nothing to report.
#pragma once
#include "codec/picture.hpp"
#include "dos/runtime.hpp"
#include "hostio/cleanup/prepared_name.hpp"  // allowed: what dos/ may include
