/* The interface header as a C program sees it: it compiles as C, and the row keeps its order. */
#include "reportlib/Ferrox.h"

_Static_assert(offsetof(WordRow, embeddedDepth) < offsetof(WordRow, exposedLength),
               "the depth comes before the exposed length");
_Static_assert(sizeof(FerroxChar) == 2, "UTF-16 code units");
