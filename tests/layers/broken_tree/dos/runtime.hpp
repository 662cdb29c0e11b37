// The DOS runtime's interface: nothing to report.
#pragma once
#include <cstdio>
#include "hostio/cleanup/prepared_name.hpp"
