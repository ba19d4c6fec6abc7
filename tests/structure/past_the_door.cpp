// What a form would write to reach the host's own workings: it must not build.
#include "host/forms/form_impl.h"
