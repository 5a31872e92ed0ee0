/*
 * Defines the logging category shared by the Sony translator and profile lookup.
 */
#include "metadatalog.h"

Q_LOGGING_CATEGORY(lcMetadata, "varnel.metadata")
