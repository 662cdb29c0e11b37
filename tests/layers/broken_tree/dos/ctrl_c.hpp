// A DOS header that shows the host's signals: allowed in dos/ itself.
#pragma once
#include <csignal>
