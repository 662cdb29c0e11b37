// A C source of the page, checked as the C++ ones are.
#include <stdlib.h>  // allowed: standard C
#include <unistd.h>  // forbidden: a POSIX header
