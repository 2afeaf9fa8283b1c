#pragma once
// Owners of the C resources the platform works with: a file descriptor
// (UniqueFd) and an open folder stream (UniqueDir). Each closes what it
// holds when it goes out of scope, on every path.

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace tw {

// One open file descriptor; -1 when it holds none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives up ownership: the caller closes the descriptor.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held (if any) and holds `fd` instead.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
// An open folder stream; closing it closes the descriptor it was opened on.
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// A folder stream over `fd`, which it then owns; on failure (errno set)
// the descriptor is closed by `fd` itself.
inline UniqueDir openDir(UniqueFd fd)
{
    if (!fd)
        return UniqueDir();
    UniqueDir dir(::fdopendir(fd.get()));
    if (dir) {
        (void)fd.release();   // the stream closes it now
    } else {
        const int e = errno;
        fd.reset();
        errno = e;
    }
    return dir;
}

// A folder stream of the folder `dirfd` refers to, read from its start
// through a descriptor of its own (the caller's position is untouched).
inline UniqueDir reopenDir(int dirfd)
{
    return openDir(UniqueFd(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}

} // namespace tw
