#pragma once

// The window's font and palette.
void setAppFont();
void setAppStyle();
