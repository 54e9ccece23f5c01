// A record reaching the platform: must not compile in the models layer.
#include "platform/connectivity_monitor.h"
