// The photo pipeline timing itself with the host's clock.
#include <sys/time.h>  // forbidden: a POSIX header
