#include "LaunchLog.h"
