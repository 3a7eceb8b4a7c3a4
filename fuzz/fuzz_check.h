#pragma once
// Shared by the fuzz targets: a broken property stops the run like a crash, with a line that
// says which one.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);      \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

// The input read as UTF-8, the way typed and pasted text reaches the program.
inline QString fuzz_text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}
