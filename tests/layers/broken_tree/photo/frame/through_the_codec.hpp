// A photo header whose codec header brings the DOS services along.
#pragma once
#include "codec/reaches_the_host.hpp"  // allowed edge, but it brings dos/
