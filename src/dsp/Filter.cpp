#include "Filter.h"
