#pragma once

// ExifTool function interface: an ExifTool interpreter reached through a handle and data items.
//
// Items are opaque values: numbers, strings, binary buffers, lists and hashes. An item returned
// by a function belongs to the caller, who releases it with exifdata_Destroy; an item appended
// to a list belongs to the list; items returned by exifdata_Item and exifdata_Value belong to
// their container. A handle is used by one thread at a time. The handles alive at a time share
// one interpreter for reads and another, started on the first copy, for copies and writes; the
// requests to each take turns, and both end with the last handle.

#include <exiftoolif/exiftoolif_export.h>

#include <cstdint>

struct ExifTool;
struct ExifData;

enum ExifDataType {
    ExifDataNone = -1,
    ExifDataNumber = 0,
    ExifDataString = 1,
    ExifDataBinary = 2,
    ExifDataList = 3,
    ExifDataHash = 4,
};

// Handle
EXIFTOOLIF_EXPORT ExifTool *exiftool_Create();
EXIFTOOLIF_EXPORT void exiftool_Destroy(ExifTool *et);
// Longest wait for one answer to this handle, in milliseconds (default 60000). An answer that
// does not come in time ends the interpreter; the next call starts a new one.
EXIFTOOLIF_EXPORT void exiftool_SetTimeout(ExifTool *et, int milliseconds);
// Starts the interpreters that read and write for the first handle, ahead of it: their load
// overlaps whatever the program does before that handle exists. Safe before any other Qt object
// exists. Unmangled, for the program to find it by name when it loads this library.
extern "C" EXIFTOOLIF_EXPORT void exiftool_StartEarly();
// Process id of the running interpreter that reads for the handle, 0 when none runs.
EXIFTOOLIF_EXPORT int64_t exiftool_ProcessId(ExifTool *et);

// Options: a list of alternating names (strings) and values, kept until cleared.
EXIFTOOLIF_EXPORT void exiftool_Options(ExifTool *et, ExifData *options);
EXIFTOOLIF_EXPORT void exiftool_ClearOptions(ExifTool *et);

// Reading. ExtractInfo returns non-zero when the file was read; the entries are then available
// to GetInfo (a hash of entry key to value), GetTagList (the keys in file order), GetTagName and
// GetGroup. The key of a tag's first instance is its name; further instances are "Name (n)".
EXIFTOOLIF_EXPORT int exiftool_ExtractInfo(ExifTool *et, const char *path, ExifData *tags);
EXIFTOOLIF_EXPORT ExifData *exiftool_GetInfo(ExifTool *et, ExifData *tags);
EXIFTOOLIF_EXPORT ExifData *exiftool_GetTagList(ExifTool *et, ExifData *info);
EXIFTOOLIF_EXPORT ExifData *exiftool_GetTagName(ExifTool *et, const char *key);
EXIFTOOLIF_EXPORT ExifData *exiftool_GetGroup(ExifTool *et, const char *key, const char *family);

// Writing. New values stay pending until restored; WriteInfo writes them into a file and
// returns 1 when it was updated, 2 when it was left unchanged and 0 on failure.
EXIFTOOLIF_EXPORT void exiftool_SaveNewValues(ExifTool *et);
EXIFTOOLIF_EXPORT void exiftool_RestoreNewValues(ExifTool *et);
EXIFTOOLIF_EXPORT ExifData *exiftool_SetNewValuesFromFile(ExifTool *et, const char *path,
                                                          ExifData *tags);
EXIFTOOLIF_EXPORT int exiftool_SetNewValue(ExifTool *et, const char *tag, ExifData *value,
                                           ExifData *options);
EXIFTOOLIF_EXPORT ExifData *exiftool_GetNewValue(ExifTool *et, const char *tag);
EXIFTOOLIF_EXPORT int exiftool_WriteInfo(ExifTool *et, const char *path);

// Data items
EXIFTOOLIF_EXPORT ExifData *exifdata_CreateList(ExifTool *et);
EXIFTOOLIF_EXPORT ExifData *exifdata_CreateString(ExifTool *et, const char *text);
EXIFTOOLIF_EXPORT ExifData *exifdata_CreateNumber(ExifTool *et, double number);
EXIFTOOLIF_EXPORT void exifdata_Append(ExifTool *et, ExifData *list, ExifData *item);
EXIFTOOLIF_EXPORT void exifdata_Destroy(ExifTool *et, ExifData *item);
EXIFTOOLIF_EXPORT int exifdata_Type(ExifData *item);
EXIFTOOLIF_EXPORT double exifdata_Number(ExifTool *et, ExifData *item);
EXIFTOOLIF_EXPORT const char *exifdata_String(ExifTool *et, ExifData *item);
EXIFTOOLIF_EXPORT const void *exifdata_Buffer(ExifTool *et, ExifData *item, int64_t *length);
EXIFTOOLIF_EXPORT int exifdata_Length(ExifTool *et, ExifData *list);
EXIFTOOLIF_EXPORT ExifData *exifdata_Item(ExifTool *et, ExifData *list, int index);
EXIFTOOLIF_EXPORT ExifData *exifdata_Value(ExifTool *et, ExifData *hash, const char *key);
EXIFTOOLIF_EXPORT void exifdata_RewindKeys(ExifTool *et, ExifData *hash);
EXIFTOOLIF_EXPORT const char *exifdata_NextKey(ExifTool *et, ExifData *hash);
