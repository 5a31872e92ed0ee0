/*
 * Builds small archives for tests and moves whole files between disk and strings. writeZip turns a
 * list of ZipItem into an archive on disk, and readBytes and writeBytes handle raw content, so a
 * test can compare or alter bytes directly.
 */
#pragma once

#include <zip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

// Archives written by the tests with libzip.
struct ZipItem
{
    std::string name;
    // For a Link, this is the path the link points to, stored as the entry's content.
    std::string data;
    enum Kind { File, Folder, Link, StoredFile } kind = File;
};

// Writes the items in order; files are encrypted with password unless it is empty.
inline void writeZip(const std::string &path, const std::vector<ZipItem> &items,
                     const std::string &password = std::string())
{
    int error = 0;
    // An archive already at path is replaced, not extended.
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "zip_open failed with " << error;
    for (const ZipItem &item : items) {
        if (item.kind == ZipItem::Folder) {
            ASSERT_GE(zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // The 0 leaves ownership of the bytes with the caller: libzip reads them only in
        // zip_close, so items must stay alive and unchanged until then.
        zip_source_t *source = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
        ASSERT_NE(source, nullptr);
        // Without ZIP_FL_OVERWRITE a repeated name gives -1, so duplicates end the test step here.
        const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << item.name;
        const auto at = static_cast<zip_uint64_t>(index);
        if (item.kind == ZipItem::StoredFile) {
            ASSERT_EQ(zip_set_file_compression(archive, at, ZIP_CM_STORE, 0), 0);
        }
        if (item.kind == ZipItem::Link) {
            // The upper 16 bits hold the Unix mode: 0120777 is 0xA1FF, giving 0xA1FF0000.
            ASSERT_EQ(zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                      0);
        }
        if (!password.empty()) {
            ASSERT_EQ(zip_file_set_encryption(archive, at, ZIP_EM_AES_256, password.c_str()), 0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

inline std::string readBytes(const std::string &path)
{
    // A file that can't be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string &path, const std::string &bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
