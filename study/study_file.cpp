// The study file: a 14-byte header, then per record a length word and a masked body. The reader
// trusts nothing it reads: every length and count is checked against the bytes it holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/path.h"
#include "platform/sys/wall_time.h"
#include "study/study_info.h"

namespace {

// Every body byte is XORed with this one byte, in both files; chosen once, kept here alone.
constexpr unsigned char kStudyMaskByte = 0x6B;
// Two version bytes, two 16-bit words and two 32-bit words: 2 + 4 + 8 = 14. Write() must append
// exactly these bytes, because it stores this number as the place where the records begin.
constexpr int kHeaderLength = 14;

struct StudyFileError {
    int code;
    const char* description;
};

// A failure of the file system itself, reported with the system's text.
struct SystemError {
    int error;
};

// `format` must take exactly two %s. The first call only measures; the second may write size() + 1
// bytes, as the last is the NUL the string already keeps there.
std::string Format(const char* format, const std::string& a, const std::string& b) {
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str());
    return out;
}

std::string ReadFailedText(const std::string& path, const std::string& why) {
    return Format("读取技术指标文件失败。\r\n文件：%s\r\n%s", path, why);
}

std::string WriteFailedText(const std::string& path, const std::string& why) {
    return Format("保存技术指标文件失败。\r\n文件：%s\r\n%s", path, why);
}

// Stores the low byte first whatever the machine's own order, so 14 becomes 0E 00 00 00; GetI32 is
// the exact inverse. The shifts work on an unsigned copy, so negative values need no special case.
void PutI32(std::string& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
    out.append(b, 4);
}

void PutFloat(std::string& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutI32(out, static_cast<int32_t>(u));
}

void PutString(std::string& out, const std::string& s) {
    // A NUL inside a text would end it early on reading: store what the reader will see.
    out.append(s.c_str(), std::strlen(s.c_str()));
    out.push_back('\0');
}

int32_t GetI32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Decodes one unmasked body; every read stays inside [p, end).
class BodyReader {
public:
    BodyReader(const unsigned char* p, size_t n) : m_p(p), m_end(p + n) {}

    void String(std::string& s) {
        // The search stops at m_end, so a text whose NUL is missing is reported as damage instead
        // of running on into bytes of an earlier record left in the shared buffer.
        const void* nul = std::memchr(m_p, 0, static_cast<size_t>(m_end - m_p));
        if (nul == nullptr) {
            throw StudyFileError{-6, "指标文件损坏"};
        }
        const auto* z = static_cast<const unsigned char*>(nul);
        s.assign(reinterpret_cast<const char*>(m_p), static_cast<size_t>(z - m_p));
        m_p = z + 1;
    }
    int32_t Int() {
        if (m_end - m_p < 4) {
            throw StudyFileError{-6, "指标文件损坏"};
        }
        const int32_t v = GetI32(m_p);
        m_p += 4;
        return v;
    }
    float Float() {
        const uint32_t u = static_cast<uint32_t>(Int());
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // A count below 0 or larger than the rest of the body could hold at `each` bytes apiece.
    int32_t Count(size_t each) {
        const int32_t n = Int();
        // Dividing the rest avoids the overflow a multiplication could have. With 25 bytes left
        // and 13 apiece, 25 / 13 = 1, so a count of 2 is refused before the caller resizes a
        // vector to it.
        if (n < 0 || static_cast<size_t>(n) > static_cast<size_t>(m_end - m_p) / each) {
            throw StudyFileError{-6, "指标文件损坏"};
        }
        return n;
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

// The field order is the format: it must match EncodeStudyBody step by step, as nothing in the
// body names its fields. The body must already be unmasked; damage leaves by exception with `r`
// partly filled.
void DecodeBody(const unsigned char* body, size_t n, TAStudyInfo& r) {
    BodyReader in(body, n);
    in.String(r.name);
    in.String(r.description);
    in.String(r.formula);
    in.String(r.password);
    const int32_t params = in.Count(13);  // a name's NUL and three words at least
    r.params.resize(static_cast<size_t>(params));
    for (TAStudyParam& p : r.params) {
        in.String(p.name);
        p.min = in.Int();
        p.max = in.Int();
        p.defaultValue = in.Int();
    }
    r.axisLines.resize(static_cast<size_t>(in.Count(4)));
    for (float& f : r.axisLines) {
        f = in.Float();
    }
    r.criticalLines.resize(static_cast<size_t>(in.Count(4)));
    for (float& f : r.criticalLines) {
        f = in.Float();
    }
    r.overlayType = in.Int();
    r.reserved = in.Int();
    r.flags = in.Int();
    r.reserved2 = in.Int();
}

// What a record says about its origin is overridden by the kind of file it came from: one marked
// STUDY_SYSTEM in a user file comes out as STUDY_USER. A record without STUDY_SCREENING is made an
// indicator, so none ends with neither bit.
void FixFlags(TAStudyInfo& r, bool userFile) {
    r.flags &= ~(STUDY_SYSTEM | STUDY_USER);
    r.flags |= userFile ? STUDY_USER : STUDY_SYSTEM;
    if ((r.flags & STUDY_SCREENING) == 0) {
        r.flags |= STUDY_INDICATOR;
    }
}

// Reads exactly n bytes unless the file ends first; the count read.
size_t ReadSome(int fd, unsigned char* to, size_t n) {
    size_t got = 0;
    while (got < n) {
        // read() may deliver fewer bytes than asked, so the loop goes on from to + got; a call
        // interrupted by a signal is simply repeated.
        const ssize_t r = ::read(fd, to + got, n - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            throw SystemError{errno};
        }
        if (r == 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    return got;
}

}  // namespace

bool EncodeStudyBody(const TAStudyInfo& r, std::string& body) {
    body.clear();
    PutString(body, r.name);
    PutString(body, r.description);
    PutString(body, r.formula);
    PutString(body, r.password);
    PutI32(body, static_cast<int32_t>(r.params.size()));
    for (const TAStudyParam& p : r.params) {
        PutString(body, p.name);
        PutI32(body, p.min);
        PutI32(body, p.max);
        PutI32(body, p.defaultValue);
        if (body.size() > static_cast<size_t>(kStudyBodyMax)) {
            return false;
        }
    }
    PutI32(body, static_cast<int32_t>(r.axisLines.size()));
    for (float f : r.axisLines) {
        PutFloat(body, f);
    }
    PutI32(body, static_cast<int32_t>(r.criticalLines.size()));
    for (float f : r.criticalLines) {
        PutFloat(body, f);
    }
    PutI32(body, r.overlayType);
    PutI32(body, r.reserved);
    PutI32(body, r.flags);
    PutI32(body, r.reserved2);
    return body.size() <= static_cast<size_t>(kStudyBodyMax);
}

// Appends to `records` without clearing it, so records decoded before a failure stay there when
// false is returned. Failures inside the try block are thrown to the handlers, after which the
// descriptor is closed in one place.
bool CStudyFile::Read(const std::string& path, std::vector<TAStudyInfo>& records, bool userFile) {
    m_path = path;
    m_userFile = userFile;
    m_error.clear();
    m_code = 0;
    const std::string real = qvp::ResolvePath(path);
    const int fd = ::open(qvp::OsName(real).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_code = -1;
        m_error = ReadFailedText(path, std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        m_code = -1;
        m_error = ReadFailedText(path, std::strerror(err));
        return false;
    }
    bool ok = true;
    try {
        unsigned char header[kHeaderLength];
        const size_t got = ReadSome(fd, header, sizeof header);
        // A file of zero bytes counts as a valid file without records; one with 1 to 13 bytes
        // fails with -2.
        if (got == 0 && st.st_size == 0) {
            ::close(fd);
            return true;
        }
        if (got < sizeof header) {
            throw StudyFileError{-2, "Read header error"};
        }
        if (header[0] != 1) {
            throw StudyFileError{-3, "文件版本。"};
        }
        const int16_t headerLength = static_cast<int16_t>(header[2] | header[3] << 8);
        const int16_t recordCount = static_cast<int16_t>(header[4] | header[5] << 8);
        // The records start where the header says, not at a fixed 14. lseek may go past the end of
        // the file; the first length word then comes up short and gives -4.
        if (headerLength < 0 || ::lseek(fd, headerLength, SEEK_SET) != headerLength) {
            throw StudyFileError{-7, ""};
        }
        // One buffer for every record; nothing is sized from what the file claims.
        std::vector<unsigned char> buffer(kStudyBodyMax);
        for (int i = 0; i < recordCount; ++i) {
            unsigned char word[4];
            if (ReadSome(fd, word, 4) < 4) {
                throw StudyFileError{-4, "指标文件损坏"};
            }
            const int32_t length = GetI32(word);
            if (length < 0) {
                throw StudyFileError{-4, "指标文件损坏"};
            }
            // Tested before the read, since the buffer holds just kStudyBodyMax bytes. A length of
            // 0 passes here and fails in DecodeBody, which finds no NUL for the name.
            if (length > kStudyBodyMax) {
                throw StudyFileError{-5, "指标公式过长"};
            }
            const size_t n = static_cast<size_t>(length);
            if (ReadSome(fd, buffer.data(), n) < n) {
                throw StudyFileError{-6, "指标文件损坏"};
            }
            for (size_t k = 0; k < n; ++k) {
                buffer[k] ^= kStudyMaskByte;
            }
            TAStudyInfo record;
            DecodeBody(buffer.data(), n, record);
            FixFlags(record, userFile);
            records.push_back(std::move(record));
        }
    } catch (const StudyFileError& e) {
        ok = false;
        m_code = e.code;
        char tail[64];
        std::snprintf(tail, sizeof tail, "%d", e.code);
        m_error = "读取技术指标文件失败!\r\n文件：" + path + "\r\n代码：" + tail + "\r\n描述：" + e.description;
    } catch (const SystemError& e) {
        ok = false;
        m_code = -1;
        m_error = ReadFailedText(path, std::strerror(e.error));
    }
    ::close(fd);
    return ok;
}

bool CStudyFile::Write(const std::string& path, const std::vector<TAStudyInfo>& records) {
    m_path = path;
    m_error.clear();
    m_code = 0;
    // The reader takes the count as a signed 16-bit number, so 32768 would come back as -32768 and
    // no record would be read.
    if (records.size() > static_cast<size_t>(kStudyRecordsMax)) {
        m_error = WriteFailedText(path, "指标数量超过32767个");
        return false;
    }
    int ms = 0;
    const std::tm now = qvp::LocalNow(&ms);
    std::string bytes;
    bytes.push_back(1);  // version
    bytes.push_back(1);  // revision
    bytes.push_back(static_cast<char>(kHeaderLength));
    bytes.push_back(0);
    bytes.push_back(static_cast<char>(records.size() & 0xFF));
    bytes.push_back(static_cast<char>(records.size() >> 8));
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections. The time is packed the
    // same way: 14:07:09 becomes 140709. Read() does not look at either word.
    PutI32(bytes, (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday);
    PutI32(bytes, now.tm_hour * 10000 + now.tm_min * 100 + now.tm_sec);
    std::string body;
    for (const TAStudyInfo& r : records) {
        // A record the reader would refuse is not written: the old file stays as it was.
        if (!EncodeStudyBody(r, body)) {
            m_error = WriteFailedText(path, "指标“" + r.name + "”的内容超过8000字节");
            return false;
        }
        // The length word is not masked, and masking leaves the size unchanged. `body` can be
        // masked in place because EncodeStudyBody clears it for the next record.
        PutI32(bytes, static_cast<int32_t>(body.size()));
        for (char& c : body) {
            c = static_cast<char>(static_cast<unsigned char>(c) ^ kStudyMaskByte);
        }
        bytes += body;
    }
    // Cleared first, so that a replacement that fails without setting errno is reported as EIO and
    // not with a leftover error.
    errno = 0;
    if (!qvp::ReplaceFileAtomic(path, bytes)) {
        m_error = WriteFailedText(path, std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    return true;
}
