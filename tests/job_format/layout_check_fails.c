/* A layout check that does not hold must stop the compiler, in every
 * language mode (the C99 one has no _Static_assert of its own). */
#include "qy/job_format.h"

QY_STATIC_ASSERT(sizeof(qy_paged_header) == QY_PAGED_HEADER_SIZE + 1, "this check fails");
