// A test's helper: tests include anything.
#pragma once
#include <unistd.h>
#include "pc/emulated_pc.hpp"
#include "photo/loader/picture_loader.hpp"
