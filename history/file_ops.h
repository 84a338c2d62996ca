// The few file operations that differ between systems, on a file descriptor
// (file_ops_linux.cpp, file_ops_msw.cpp). Each sets errno when it fails.
#pragma once

#include <cstddef>
#include <filesystem>

namespace quill {

extern const int kOpenFlags;  // added to every open's own flags
int OpenFd(const std::filesystem::path& path, int flags);
long long ReadFd(int fd, char* buffer, size_t size);
long long WriteFd(int fd, const char* data, size_t size);
int CloseFd(int fd);
// A whole-file lock held across one append, as other appenders take it too.
bool LockFd(int fd);
void UnlockFd(int fd);
bool SizeOfFd(int fd, long long* size);
bool IsRegularFd(int fd);
// Reads at `offset`, wherever the descriptor's own position is.
long long ReadAt(int fd, long long offset, char* buffer, size_t size);
void CutTo(int fd, long long size);

}  // namespace quill
