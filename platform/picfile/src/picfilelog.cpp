/*
 * Defines the logging category that the preview code reports through.
 */
#include "picfilelog.h"

Q_LOGGING_CATEGORY(lcPicfile, "varnel.picfile")
