// A core header that reaches past dos/ to the host.
#pragma once
#include <cstdio>            // allowed: standard C++
#include "dos/runtime.hpp"   // allowed: the layer below
#include <unistd.h>          // forbidden: a POSIX header
