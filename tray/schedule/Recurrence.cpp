#include "Recurrence.h"
