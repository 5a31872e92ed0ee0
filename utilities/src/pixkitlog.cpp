/*
 * Defines the logging category that the library's messages go to.
 */
#include "pixkitlog.h"

Q_LOGGING_CATEGORY(lcPixkit, "varnel.pixkit")
