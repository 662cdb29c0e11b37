// The cleanup on interruption, wording its failures as host files do.
#pragma once
#include <csignal>               // allowed here: the cleanup takes the interruptions
#include "hostio/input_file.hpp" // forbidden: hostio-cleanup -> hostio
