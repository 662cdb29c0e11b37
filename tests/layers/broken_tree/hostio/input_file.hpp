// The modern tools' input: nothing to report.
#pragma once
#include <cstdio>
