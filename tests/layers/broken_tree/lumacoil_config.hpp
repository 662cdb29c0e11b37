// A header outside every layer.
#pragma once
