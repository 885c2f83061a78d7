// QVBF_: little binary items over C streams and the string form they share (a signed 32-bit
// length, then the bytes, no terminator). Each answers 1 when the whole item moved, else 0.
#pragma once

#include "util/util_export.h"

#include <cstdint>
#include <cstdio>
#include <string>

QV_UTIL_API int QVBF_WriteUChar(FILE* f, unsigned char v);
QV_UTIL_API int QVBF_WriteInt16(FILE* f, int16_t v);
QV_UTIL_API int QVBF_WriteInt32(FILE* f, int32_t v);
QV_UTIL_API int QVBF_WriteFloat(FILE* f, float v);
QV_UTIL_API int QVBF_WriteInt64(FILE* f, int64_t v);
QV_UTIL_API int QVBF_WriteDouble(FILE* f, double v);
QV_UTIL_API int QVBF_WriteBinary(FILE* f, const void* data, int length);
QV_UTIL_API int QVBF_WriteString(FILE* f, const char* text);
QV_UTIL_API int QVBF_WriteString(FILE* f, const std::string& text);

QV_UTIL_API int QVBF_ReadUChar(FILE* f, unsigned char* v);
QV_UTIL_API int QVBF_ReadInt16(FILE* f, int16_t* v);
QV_UTIL_API int QVBF_ReadInt32(FILE* f, int32_t* v);
QV_UTIL_API int QVBF_ReadFloat(FILE* f, float* v);
QV_UTIL_API int QVBF_ReadInt64(FILE* f, int64_t* v);
QV_UTIL_API int QVBF_ReadDouble(FILE* f, double* v);
QV_UTIL_API int QVBF_ReadBinary(FILE* f, int length, void* buffer);
// On 1 the caller owns *text (free with delete[]). A text that cannot be read, a negative
// length or one longer than the rest of the stream answers 0 with *text null; a length that
// cannot be read answers 0 and leaves *text.
QV_UTIL_API int QVBF_ReadString(FILE* f, char** text);
// text changes only on 1.
QV_UTIL_API int QVBF_ReadString(FILE* f, std::string& text);
