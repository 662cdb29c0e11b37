// The viewer's bytes: standard C++ only, nothing to report.
#pragma once
#include <array>
