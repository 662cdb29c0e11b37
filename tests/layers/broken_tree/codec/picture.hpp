// The picture types: nothing to report.
#pragma once
#include <cstdint>
#include "viewer/viewer_templates.hpp"
