/*
 * Defines the logging category "varnel.settings", which code uses through lcSettings.
 */
#include "settingslog.h"

Q_LOGGING_CATEGORY(lcSettings, "varnel.settings")
