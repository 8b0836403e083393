// Loaded into the program by LD_PRELOAD: the removal of one file, the one
// whose path ends with LANTREL_TEST_UNREMOVABLE, fails as on a file system
// that refuses it (EBUSY), and every other removal goes to the C library.
// What no real folder can be made to do on demand, for root included: for
// the hook-up's roll-back, which must say what it could not put back.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool refused(const char *path)
{
    const char *named = std::getenv("LANTREL_TEST_UNREMOVABLE");
    if (!named || !*named || !path)
        return false;
    const size_t length = std::strlen(path), tail = std::strlen(named);
    return length >= tail && std::strcmp(path + length - tail, named) == 0;
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int unlink(const char *path)
{
    if (refused(path)) {
        errno = EBUSY;
        return -1;
    }
    static const auto real = next<int (*)(const char *)>("unlink");
    return real(path);
}

extern "C" int unlinkat(int folder, const char *path, int flags)
{
    if (refused(path)) {
        errno = EBUSY;
        return -1;
    }
    static const auto real = next<int (*)(int, const char *, int)>("unlinkat");
    return real(folder, path, flags);
}

extern "C" int remove(const char *path)
{
    if (refused(path)) {
        errno = EBUSY;
        return -1;
    }
    static const auto real = next<int (*)(const char *)>("remove");
    return real(path);
}
