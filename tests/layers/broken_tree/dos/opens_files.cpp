// DOS services that open files as the modern tools do.
#include "hostio/cleanup/prepared_name.hpp" // allowed: dos -> hostio-cleanup
#include "hostio/input_file.hpp"            // forbidden: dos -> hostio
