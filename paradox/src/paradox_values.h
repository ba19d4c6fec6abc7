#pragma once

// The record encodings are part of the engine's public headers, where the
// command line's migration decodes stored values with them.
#include "paradox/paradox_values.h"
