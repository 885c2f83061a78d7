// qv_nolock_fs BACKING MOUNTPOINT: a file system that takes no locks, as NFS without its lock
// daemon answers (flock and fcntl locks fail with ENOLCK), and is otherwise the folder BACKING as it
// stands. Runs in the foreground, one request at a time, until it is unmounted or ended; a test
// mounts it in a mount namespace of its own (as root), so that nothing of it outlives the test.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_backing;

// The backing path of a path of the mount ("/" its root).
std::string Backing(const char* path) {
    return g_backing + path;
}

int Answer(int result) {
    return result < 0 ? -errno : 0;
}

void* Init(fuse_conn_info* conn, fuse_config* config) {
    // Every look at a file reaches the backing folder: identities (inode, size, time) as they are.
    config->use_ino = 1;
    config->nullpath_ok = 1;
    config->hard_remove = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // Locks are this file system's to answer, not the kernel's to keep locally.
    conn->want |= conn->capable & (FUSE_CAP_FLOCK_LOCKS | FUSE_CAP_POSIX_LOCKS);
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    return Answer(fi != nullptr ? ::fstat(static_cast<int>(fi->fh), st) : ::lstat(Backing(path).c_str(), st));
}

int Access(const char* path, int mask) {
    return Answer(::access(Backing(path).c_str(), mask));
}

int ReadLink(const char* path, char* buf, size_t size) {
    const ssize_t n = ::readlink(Backing(path).c_str(), buf, size - 1);
    if (n < 0) {
        return -errno;
    }
    buf[n] = '\0';
    return 0;
}

int MkDir(const char* path, mode_t mode) {
    return Answer(::mkdir(Backing(path).c_str(), mode));
}

int Unlink(const char* path) {
    return Answer(::unlink(Backing(path).c_str()));
}

int RmDir(const char* path) {
    return Answer(::rmdir(Backing(path).c_str()));
}

int SymLink(const char* to, const char* path) {
    return Answer(::symlink(to, Backing(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    return Answer(::renameat2(AT_FDCWD, Backing(from).c_str(), AT_FDCWD, Backing(to).c_str(), flags));
}

int Link(const char* from, const char* to) {
    return Answer(::link(Backing(from).c_str(), Backing(to).c_str()));
}

int ChMod(const char* path, mode_t mode, fuse_file_info* fi) {
    return Answer(fi != nullptr ? ::fchmod(static_cast<int>(fi->fh), mode) : ::chmod(Backing(path).c_str(), mode));
}

int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    return Answer(fi != nullptr ? ::fchown(static_cast<int>(fi->fh), uid, gid)
                                : ::lchown(Backing(path).c_str(), uid, gid));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    return Answer(fi != nullptr ? ::ftruncate(static_cast<int>(fi->fh), size) : ::truncate(Backing(path).c_str(), size));
}

int UTimeNs(const char* path, const struct timespec times[2], fuse_file_info* fi) {
    return Answer(fi != nullptr ? ::futimens(static_cast<int>(fi->fh), times)
                                : ::utimensat(AT_FDCWD, Backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = ::open(Backing(path).c_str(), fi->flags, mode);
    if (fd < 0) {
        return -errno;
    }
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    const int fd = ::open(Backing(path).c_str(), fi->flags);
    if (fd < 0) {
        return -errno;
    }
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int StatFs(const char* path, struct statvfs* st) {
    return Answer(::statvfs(Backing(path).c_str(), st));
}

int Flush(const char*, fuse_file_info* fi) {
    return Answer(::close(::dup(static_cast<int>(fi->fh))));
}

int Release(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int FSync(const char*, int data_only, fuse_file_info* fi) {
    const int fd = static_cast<int>(fi->fh);
    return Answer(data_only != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int OpenDir(const char* path, fuse_file_info* fi) {
    DIR* dir = ::opendir(Backing(path).c_str());
    if (dir == nullptr) {
        return -errno;
    }
    fi->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}

int ReadDir(const char*, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(dir);
    // Whole, in one answer (offsets 0): the library hands it out as the reader asks.
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
            break;
        }
    }
    return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int FSyncDir(const char*, int, fuse_file_info* fi) {
    return Answer(::fsync(::dirfd(reinterpret_cast<DIR*>(fi->fh))));
}

// What NFS answers without its lock daemon.
int Lock(const char*, fuse_file_info*, int, struct flock*) {
    return -ENOLCK;
}

int FLock(const char*, fuse_file_info*, int) {
    return -ENOLCK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv_nolock_fs BACKING MOUNTPOINT\n");
        return 2;
    }
    g_backing = argv[1];
    while (g_backing.size() > 1 && g_backing.back() == '/') {
        g_backing.pop_back();
    }
    fuse_operations ops {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.readlink = ReadLink;
    ops.mkdir = MkDir;
    ops.unlink = Unlink;
    ops.rmdir = RmDir;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChMod;
    ops.chown = ChOwn;
    ops.truncate = Truncate;
    ops.utimens = UTimeNs;
    ops.create = Create;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = FSync;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.fsyncdir = FSyncDir;
    ops.lock = Lock;
    ops.flock = FLock;
    char* args[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                    const_cast<char*>("fsname=qvnolock,subtype=qvnolock"), argv[2], nullptr};
    return fuse_main(6, args, &ops, nullptr);
}
