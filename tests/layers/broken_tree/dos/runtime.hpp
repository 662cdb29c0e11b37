// The DOS runtime's interface: nothing to report.
#pragma once
#include <cstdio>
#include "hostio/input_file.hpp"
