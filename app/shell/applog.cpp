/*
 * Defines the logging category lcApp, whose messages carry the name "varnel.app".
 */
#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "varnel.app")
