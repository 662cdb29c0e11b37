// A tool's own header.
#pragma once
#include <sys/ioctl.h>
