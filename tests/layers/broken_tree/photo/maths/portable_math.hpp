// The portable arithmetic: nothing of the project, nothing to report.
#pragma once
