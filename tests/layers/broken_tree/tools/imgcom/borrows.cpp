// One tool borrowing another's header, and a test's.
#include "tools/comshot/terminal_view.hpp"  // forbidden: tools/imgcom -> tools/comshot
#include "tests/support/temp_dir.hpp"       // forbidden: tools/imgcom -> tests
