#include "FileData.h"
