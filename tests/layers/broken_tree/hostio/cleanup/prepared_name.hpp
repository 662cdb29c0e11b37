// The list of prepared names: nothing to report.
#pragma once
#include <cstdio>
