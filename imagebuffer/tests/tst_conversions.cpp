#include <pixbuffer/imagedata.h>

#include "messagecapture.h"

#include <gtest/gtest.h>

int placeholder_conversions = 0;
