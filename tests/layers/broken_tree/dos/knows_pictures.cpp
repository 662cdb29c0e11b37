// DOS services that know of pictures.
#include <csignal>              // allowed here: dos/ owns Ctrl-C
#include <sys/stat.h>           // allowed here: dos/ is the host's layer
#include "core/run_sequence.hpp" // forbidden: dos -> core
