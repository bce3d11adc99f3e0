#include "ScheduleFiles.h"
