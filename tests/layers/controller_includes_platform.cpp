// A controller reaching the platform past the repositories: must not compile in the controllers layer.
#include "platform/window_control.h"
