#include "PtWriters.h"
