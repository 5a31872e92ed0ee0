#pragma once

// Messages on the socket between a client process and its handler. Each record is a header and
// `length` bytes of payload. The client sends its configuration at start-up, then, when it crashes,
// the crash records; the handler answers with one byte each time.
#include <cstdint>

namespace crashpad::protocol {

enum RecordType : uint32_t {
    Url = 1,
    Annotation = 2, // key, '\0', value
    Attachment = 3,
    ConfigEnd = 4,
    CrashInfoRecord = 10,
    ThreadName = 11,
    MapsChunk = 12, // a piece of /proc/<pid>/maps
    CrashEnd = 13,
};

struct RecordHeader
{
    uint32_t type;
    uint32_t length;
};

constexpr int kMaxFrames = 64;
constexpr uint32_t kMaxRecordLength = 1u << 20;

struct CrashInfo
{
    int32_t signo;
    int32_t code;
    uint64_t faultAddress;
    int32_t pid;
    int32_t tid;
    int64_t timeSeconds;
    uint32_t frameCount;
    uint32_t reserved;
    uint64_t frames[kMaxFrames];
};

constexpr char kReady = 'R';
constexpr char kReportWritten = 'A';

} // namespace crashpad::protocol
