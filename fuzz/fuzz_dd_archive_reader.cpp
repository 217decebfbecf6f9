// Arbitrary bytes as a DD zip archive, through every step of the intake that reads it: the first
// pass over its bytes (key, first bytes, record count), the read of its central directory, the
// listing, and, when the listing admits the entries and they declare little enough, the writing
// into a staging folder and the checks of the unpacked tree. The reader runs whatever the read of
// the central directory says, so that both are under test. The staging folder is removed after
// every input.

#include "dd_fuzz_support.h"

#include <QDir>

namespace {

// The writing runs only for archives whose files declare no more than this in all (each file is
// stopped at its declared size): an input of 1 MiB can declare hundreds of megabytes, which teach
// the writing nothing that a few megabytes do not.
constexpr qint64 kMaxFuzzUnpackedBytes = 8 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace dd_internal;

    if (size > kMaxFuzzInputBytes)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString archive = writeFuzzInput(QStringLiteral("archive.zip"), bytes);
    if (archive.isEmpty())
        return 0;
    const QString staging = QDir(fuzzInputFolder()).filePath(QStringLiteral("staging"));

    QString error;
    QString key;
    hashArchive(archive, nullptr, &key, nullptr, &error);
    DdArchiveLayout layout = DdArchiveLayout::Unknown;
    checkArchiveLayout(archive, &layout, &error);
    qint64 declared = -1;
    if (checkArchiveListing(archive, staging, &error, &declared) && declared >= 0
        && declared <= kMaxFuzzUnpackedBytes && QDir().mkpath(staging)
        && extractArchive(archive, staging, &error)) {
        validateExtractedTree(staging, &error);
        hasSupportedDdFiles(staging);
    }
    removeCacheEntry(staging);
    return 0;
}
