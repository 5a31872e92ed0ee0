/*
 * Defines the logging category varnel.captureone, with message types enabled by default.
 */
#include "captureonelog.h"

Q_LOGGING_CATEGORY(lcCaptureOne, "varnel.captureone")
