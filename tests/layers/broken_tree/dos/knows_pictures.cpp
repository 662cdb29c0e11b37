// DOS services that know of pictures: the layer check must refuse it.
#include <csignal>           // allowed here: dos/ owns Ctrl-C
#include <sys/stat.h>        // allowed here: dos/ is the host's layer
#include "core/census.hpp"   // forbidden
