/*
 * Defines the "varnel.bayerline" category, by which logging rules can filter messages.
 */
#include "bayerlinelog.h"

Q_LOGGING_CATEGORY(lcBayerline, "varnel.bayerline")
