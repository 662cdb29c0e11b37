// The host behind it: POSIX is allowed here.
#include "hostio/input_file.hpp"
#include <sys/stat.h>
